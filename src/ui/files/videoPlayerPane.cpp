#include "ui/files/videoPlayerPane.h"

#include "ui/files/gstVideoPlayer.h"
#include "ui/files/playbackFailureText.h"
#include "ui/files/stageLook.h"
#include "ui/files/videoFrameView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

Q_LOGGING_CATEGORY(lcPlayback, "quillmer.ui.playback")

namespace quillmer {
namespace {

QLabel* stageText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    label->setAutoFillBackground(true);
    StageLook::dress(*label);
    return label;
}

QToolButton* controlButton(QStyle::StandardPixmap icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QString clockPart(qint64 ms, bool withHours)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    if (withHours)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// The width of `reading` with every digit as wide as the font's widest digit: the widest text of
// its shape, whatever the digits.
int widestReading(const QFontMetrics& metrics, QString reading)
{
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d) {
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    }
    for (QChar& c : reading) {
        if (c.isDigit())
            c = widest;
    }
    return metrics.horizontalAdvance(reading);
}

} // namespace

QString VideoPlayerPane::clockText(qint64 positionMs, qint64 durationMs)
{
    const bool hours = std::max(positionMs, durationMs) >= 3600 * 1000;
    return clockPart(positionMs, hours) + QStringLiteral(" / ") + clockPart(durationMs, hours);
}

VideoPlayerPane::VideoPlayerPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("videoPlayerPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stage = new QStackedWidget(this);
    m_failureLabel = stageText(QString(), m_stage);
    m_failureLabel->setObjectName(QStringLiteral("videoFailure"));
    m_video = new VideoFrameView(m_stage);
    m_video->installEventFilter(this);
    m_stage->addWidget(m_video);
    m_stage->addWidget(m_failureLabel);
    column->addWidget(m_stage, 1);

    auto* controls = new QWidget(this);
    m_controls = controls;
    controls->setObjectName(QStringLiteral("videoControls"));
    // The row paints the window colour, so its texts stay readable over a black stage.
    controls->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    m_playButton = controlButton(QStyle::SP_MediaPlay, QStringLiteral("播放"), controls);
    m_playButton->setObjectName(QStringLiteral("playPauseButton"));
    m_position = new QSlider(Qt::Horizontal, controls);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_position->setAccessibleName(QStringLiteral("播放进度"));
    m_position->setSingleStep(1000);
    m_position->setPageStep(5000);
    m_clock = new QLabel(clockText(0, 0), controls);
    m_clock->setObjectName(QStringLiteral("playbackClock"));
    m_clock->setTextFormat(Qt::PlainText);
    m_muteButton = controlButton(QStyle::SP_MediaVolume, QStringLiteral("静音"), controls);
    m_volume = new QSlider(Qt::Horizontal, controls);
    m_volume->setAccessibleName(QStringLiteral("音量"));
    m_volume->setToolTip(QStringLiteral("音量"));
    m_volume->setRange(0, 100);
    m_volume->setValue(100);
    m_volume->setFixedWidth(80);
    m_fullScreenButton = controlButton(QStyle::SP_TitleBarMaxButton, QStringLiteral("全屏"), controls);
    row->addWidget(m_playButton);
    row->addWidget(m_position, 1);
    row->addWidget(m_clock);
    row->addWidget(m_muteButton);
    row->addWidget(m_volume);
    row->addWidget(m_fullScreenButton);
    column->addWidget(controls);

    connect(m_playButton, &QToolButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    connect(m_position, &QSlider::valueChanged, this, [this](int value) {
        if (m_syncingPosition || !m_player)
            return;
        m_ended = false;
        m_player->setPosition(value);
    });
    connect(m_muteButton, &QToolButton::clicked, this, [this] {
        m_muted = !m_muted;
        if (m_player)
            m_player->setMuted(m_muted);
        syncControls();
    });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (m_player)
            m_player->setVolume(double(value) / 100.0);
    });
    connect(m_fullScreenButton, &QToolButton::clicked, this, &VideoPlayerPane::toggleFullScreen);
    m_stallClock = new QTimer(this);
    m_stallClock->setSingleShot(true);
    connect(m_stallClock, &QTimer::timeout, this, [this] {
        if (m_player && !m_ended && isPlaying()) {
            giveUp(QStringLiteral("the position stood still for %1 ms while playing").arg(m_loadPatience.count()));
        }
    });
    syncControls();
}

VideoPlayerPane::~VideoPlayerPane()
{
    // Only the player goes here. Leaving full screen moves the video widget back into its
    // parent, which walks the focus chain of a window that may be half destroyed already (the
    // viewer's dialog deleting its children); the full-screen widget goes with this pane as it is.
    dropPlayer();
}

bool VideoPlayerPane::isPlaying() const
{
    return m_player && m_player->state() == GstVideoPlayer::State::playing;
}

void VideoPlayerPane::load(const QString& path, bool autoplay)
{
    teardown();
    m_path = path;
    m_wantsPlay = autoplay;
    m_stage->setCurrentWidget(m_video);
    // A pane that is never seen makes no player (and opens no file or sound device).
    if (isVisible())
        startSoon();
    syncControls();
}

void VideoPlayerPane::startSoon()
{
    // After the show has been handled, so a load and a show together make one player.
    QTimer::singleShot(0, this, &VideoPlayerPane::start);
}

void VideoPlayerPane::start()
{
    // A pane that said its video cannot play makes no player until a video is loaded again: a
    // show, a play or a restart would otherwise start one behind the text, with nothing to
    // watch it, on a source that may still hold every pipeline sent to it.
    if (m_player || m_failure || m_path.isEmpty() || !isVisible())
        return;
    m_player = new GstVideoPlayer(m_path, m_wantsPlay, this);
    if (!m_player->errorString().isEmpty()) {
        // No thread for its pipeline: nothing of it runs.
        giveUp(m_player->errorString());
        return;
    }
    m_shownSinceStart = false;
    m_player->setMuted(m_muted);
    m_player->setVolume(double(m_volume->value()) / 100.0);
    connect(m_player, &GstVideoPlayer::frameReady, this, &VideoPlayerPane::showFrame);
    connect(m_player, &GstVideoPlayer::ended, this, &VideoPlayerPane::reachEnd);
    connect(m_player, &GstVideoPlayer::stateChanged, this, &VideoPlayerPane::syncControls);
    connect(m_player, &GstVideoPlayer::positionChanged, this, &VideoPlayerPane::syncPosition);
    connect(m_player, &GstVideoPlayer::positionChanged, this, &VideoPlayerPane::watchProgress);
    connect(m_player, &GstVideoPlayer::stateChanged, this, &VideoPlayerPane::watchProgress);
    connect(m_player, &GstVideoPlayer::loaded, this, &VideoPlayerPane::watchProgress);
    connect(m_player, &GstVideoPlayer::durationChanged, this, &VideoPlayerPane::syncPosition);
    connect(m_player, &GstVideoPlayer::failed, this, &VideoPlayerPane::fail);
    // A file that does not open in time (its mount stopped answering, its server is gone, or
    // it gave its first bytes and then nothing) says so instead of leaving a black stage. The
    // time GStreamer takes to start (its plug-in registry is built anew after an update) does
    // not count.
    connect(m_player, &GstVideoPlayer::openingFile, this, [this] {
        QTimer::singleShot(m_loadPatience, m_player, [this] {
            if (!m_player->isLoaded() && !m_ended)
                giveUp(QStringLiteral("the file did not open within %1 ms").arg(m_loadPatience.count()));
        });
    });
    if (m_wantsPlay) {
        // A start that went wrong on a busy machine can leave a video playing without a
        // picture: a playing video without a first frame after a while is started once more.
        QTimer::singleShot(4000, m_player, [this] {
            if (missedPicture() && isPlaying())
                restart();
        });
    }
    syncControls();
}

bool VideoPlayerPane::missedPicture() const
{
    // A file without a picture (sound only) plays as it is: nothing was missed, and starting it
    // over would only play its sound again.
    return m_player && m_player->hasVideo() && !m_shownSinceStart;
}

bool VideoPlayerPane::restart()
{
    if (m_restarts >= maxRestarts || !m_player)
        return false;
    ++m_restarts;
    m_stallClock->stop();
    // A failure arrives as a status and as an error: only the first one counts.
    m_player->disconnect(this);
    const QString path = m_path;
    const bool wantsPlay = m_wantsPlay;
    // A busy machine that made one start fail is often still busy a moment later: each further
    // start waits longer (0, 0.5 and 1.5 s).
    const int wait = m_restarts == 1 ? 0 : m_restarts == 2 ? 500 : 1500;
    QTimer::singleShot(wait, this, [this, path, wantsPlay] {
        if (m_path != path || m_failure)
            return;
        dropPlayer();
        m_wantsPlay = wantsPlay;
        startSoon();
    });
    return true;
}

void VideoPlayerPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startSoon();
}

void VideoPlayerPane::play()
{
    m_wantsPlay = true;
    if (!m_player) {
        if (isVisible())
            startSoon();
        return;
    }
    if (m_ended) {
        // Playing again from the end starts the pipeline afresh, which can go wrong as the
        // first start can.
        m_ended = false;
        m_shownSinceStart = false;
        m_player->setPosition(0);
    }
    m_player->play();
    syncControls();
}

void VideoPlayerPane::pause()
{
    m_wantsPlay = false;
    if (m_player)
        m_player->pause();
    syncControls();
}

void VideoPlayerPane::dropPlayer()
{
    if (!m_player)
        return;
    m_stallClock->stop();
    // The player lets its pipeline go on its own thread; nothing it says arrives after this.
    delete std::exchange(m_player, nullptr);
}

void VideoPlayerPane::teardown()
{
    if (m_video->isFullScreen())
        toggleFullScreen();
    // The old video's last frame does not stay on screen into the next one.
    m_ended = false;
    dropPlayer();
    m_video->clear();
    m_restarts = 0;
    m_path.clear();
    m_wantsPlay = false;
    m_failure.reset();
    m_syncingPosition = true;
    m_position->setRange(0, 0);
    m_syncingPosition = false;
    m_clock->setText(clockText(0, 0));
    m_stage->setCurrentWidget(m_video);
    syncControls();
}

void VideoPlayerPane::showFrame()
{
    if (!m_player)
        return;
    const QImage frame = m_player->takeFrame();
    if (frame.isNull())
        return;
    m_video->setFrame(frame);
    m_shownSinceStart = true;
}

void VideoPlayerPane::reachEnd()
{
    // A start that went wrong let the video run to its end unseen: it is started afresh instead.
    if (missedPicture() && m_wantsPlay && restart())
        return;
    // Shown as paused on the last frame (the view keeps it), the bar at the end.
    m_ended = true;
    m_stallClock->stop();
    syncPosition();
    syncControls();
}

void VideoPlayerPane::fail(const QString& why)
{
    // The pipeline gave up before its first picture (the machine was busy as it started): a fresh
    // start settles it. A file that cannot be played fails every time and is reported then.
    if (missedPicture() && restart())
        return;
    giveUp(why, why);
}

void VideoPlayerPane::giveUp(const QString& why, const QString& frameworkText)
{
    // The media framework's English words go to the log; the pane shows the Chinese text alone.
    // Both are read before the player goes, whose own words they may be.
    qCWarning(lcPlayback).noquote() << "a video did not play:" << why;
    m_failure = why;
    m_failureLabel->setText(PlaybackFailureText::forFailure(m_path, frameworkText));
    // The pipeline is let go on its own thread, which frees it whenever its call returns: nothing
    // of it plays on behind the text (the sound of a file whose picture has no decoder, say), and
    // should a stuck source answer later, it neither plays nor shows here.
    dropPlayer();
    m_stage->setCurrentWidget(m_failureLabel);
    syncControls();
}

void VideoPlayerPane::watchProgress()
{
    // Any move of the position (a seek too) starts the patience afresh; paused, ended, failed or
    // not yet showing that it plays, nothing is watched.
    if (m_player && m_player->isLoaded() && !m_ended && isPlaying())
        m_stallClock->start(m_loadPatience);
    else
        m_stallClock->stop();
}

void VideoPlayerPane::syncPosition()
{
    if (!m_player)
        return;
    const qint64 duration = std::max<qint64>(m_player->duration(), 0);
    const qint64 position = m_ended ? duration : std::clamp<qint64>(m_player->position(), 0, duration);
    m_syncingPosition = true;
    m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min<qint64>(position, INT_MAX)));
    m_syncingPosition = false;
    // The clock keeps the width of its longest reading, so the bar beside it stays put as the
    // seconds turn.
    m_clock->setMinimumWidth(widestReading(m_clock->fontMetrics(), clockText(duration, duration)));
    m_clock->setText(clockText(position, duration));
}

void VideoPlayerPane::syncControls()
{
    const bool playing = isPlaying();
    const QString playName = playing ? QStringLiteral("暂停") : QStringLiteral("播放");
    m_playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playButton->setToolTip(playName);
    m_playButton->setAccessibleName(playName);
    const bool usable = m_player != nullptr;
    m_playButton->setEnabled(usable);
    m_position->setEnabled(usable);
    m_fullScreenButton->setEnabled(usable);
    // Nothing plays: the sound controls have nothing to act on either.
    m_muteButton->setEnabled(!m_failure);
    m_volume->setEnabled(!m_failure);
    const bool muted = m_muted;
    const QString muteName = muted ? QStringLiteral("取消静音") : QStringLiteral("静音");
    m_muteButton->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    m_muteButton->setToolTip(muteName);
    m_muteButton->setAccessibleName(muteName);
    emit stateChanged();
}

void VideoPlayerPane::toggleFullScreen()
{
    m_video->setFullScreen(!m_video->isFullScreen());
    if (m_video->isFullScreen())
        m_video->setFocus();
}

bool VideoPlayerPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_video) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            toggleFullScreen();
            return true;
        }
        if (event->type() == QEvent::KeyPress && m_video->isFullScreen()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                toggleFullScreen();
                return true;
            }
            if (key == Qt::Key_Space) {
                isPlaying() ? pause() : play();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmer
