#pragma once

#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace quillmer {

class GstVideoPlayer;
class VideoFrameView;

// Plays one local video with controls of our own: play and pause, a position bar with the time,
// mute and volume, full screen. At the end the video rests on its last frame with the position
// at the end; playing again starts from the beginning. A file that cannot be played shows why
// instead of a black picture, and so does one whose source stops answering (a mount or server
// that went away): one that has shown neither its first picture nor, without a picture, its
// duration within the load patience, and one whose position stands still that long while it
// plays. Its player is then let go (nothing of the file plays on, not even its sound), its
// controls are disabled, and it stays so (hidden and shown again, or asked to play) until a video
// is loaded again. Each load makes a fresh player; the audio settings stay.
class VideoPlayerPane : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerPane(QWidget* parent = nullptr);
    ~VideoPlayerPane() override;

    // Starts on `path` from its beginning; playback begins at once when `autoplay` is set. The
    // player is made when the pane is first on screen.
    void load(const QString& path, bool autoplay);
    void play();
    void pause();
    // Stops and lets go of the file (the pane stays, empty).
    void teardown();

    bool isPlaying() const;
    bool hasEnded() const { return m_ended; }
    // Why the file does not play, once the player has said so.
    const std::optional<QString>& failure() const { return m_failure; }
    GstVideoPlayer* player() const { return m_player; }
    // How long a file may take to open, from the moment its pipeline starts opening it, and how
    // long its position may stand still while it plays, before the pane says it cannot be played
    // (for the loads that come after the call).
    void setLoadPatience(std::chrono::milliseconds patience) { m_loadPatience = patience; }
    static constexpr std::chrono::milliseconds defaultLoadPatience{10000};
    // Where the frames are shown.
    VideoFrameView* videoView() const { return m_video; }

    // "m:ss / m:ss" (hours shown once either side reaches one).
    static QString clockText(qint64 positionMs, qint64 durationMs);

signals:
    // Playing, paused, ended or failed changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSoon();
    void dropPlayer();
    // Starts the same file again with a fresh player, a little later each time, at most
    // maxRestarts times per load; false when they are used up.
    bool restart();
    // Whether the file has a picture and none has shown since the player started.
    bool missedPicture() const;
    void start();
    void showFrame();
    void reachEnd();
    // The pipeline reported an error or a missing plug-in.
    void fail(const QString& why);
    // The one way the video ends in a failure: the player is let go, so nothing of its pipeline
    // plays on, and the pane says in place of the picture that the file cannot play. `why` goes
    // to the log; `frameworkText`, what the pipeline said if it said anything, picks the words.
    void giveUp(const QString& why, const QString& frameworkText = QString());
    // Watches the position while the loaded video plays: standing still for the load patience is
    // a source that stopped answering.
    void watchProgress();
    void syncPosition();
    void syncControls();
    void toggleFullScreen();

    QStackedWidget* m_stage;
    QLabel* m_failureLabel;
    VideoFrameView* m_video;
    QWidget* m_controls;
    QToolButton* m_playButton;
    QSlider* m_position;
    QLabel* m_clock;
    QToolButton* m_muteButton;
    QSlider* m_volume;
    QToolButton* m_fullScreenButton;
    QTimer* m_stallClock;
    GstVideoPlayer* m_player = nullptr;
    QString m_path;
    bool m_wantsPlay = false;
    // Whether a frame arrived since the player last started (or played again from the end): a
    // failure before one may be a start that went wrong on a busy machine, not the file.
    bool m_shownSinceStart = false;
    std::optional<QString> m_failure;
    bool m_ended = false;
    bool m_muted = false;
    static constexpr int maxRestarts = 3;
    int m_restarts = 0;
    bool m_syncingPosition = false;
    std::chrono::milliseconds m_loadPatience = defaultLoadPatience;
};

} // namespace quillmer
