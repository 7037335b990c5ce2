/*
 * Builds a preview with a stage on the left, showing a cover, a video player or an unavailable
 * notice, and a scrolling info pane on the right. The constructor makes the widgets, then prepares
 * the player, starts the cover decode and fills both sides. The entry's kind and cover path, with
 * m_showCoverFirst and m_coverFailed, decide the stage page in refreshStage, which has to run
 * after either flag changes. Model signals refill the info pane through refreshInfo, while a
 * privacy switch reloads the cover and refreshes both sides.
 */
#include "ui/files/localMediaPreviewView.h"

#include "app/appModel.h"
#include "ui/files/backgroundImage.h"
#include "ui/files/coverPlayButton.h"
#include "ui/files/stageLook.h"
#include "ui/files/videoPlayerPane.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace quillmer {
namespace {

// Covers are decoded to at most this many pixels on the longer side.
constexpr int maxCoverPixels = 2048;
// Room under the cover's play button, in points.
constexpr int playButtonGap = 28;

// Keeps the stage box centred on the window's background, at the size the shape asks for in
// every state: the cover fills it, and the video plays inside it with its controls row at the
// box's bottom, so nothing moves when the cover gives way to the video.
class StagePane : public QWidget {
public:
    StagePane(const ConsumerPreview::ShapeLook& look, QWidget* parent)
        : QWidget(parent)
        , m_look(look)
    {
    }
    // Set after construction, because the box needs this pane as its parent; both event handlers
    // return early or skip the box while it is null.
    QWidget* box = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (!box)
            return;
        const QSizeF picture = ConsumerPreview::stageBox(QSizeF(size()), m_look);
        // Rounded to whole pixels and kept at least 1 × 1, so a very small pane never gives the
        // box an empty geometry. A box 400 wide in a pane 700 wide starts at x = 150.
        const QSize whole(qMax(1, qRound(picture.width())), qMax(1, qRound(picture.height())));
        box->setGeometry(QRect(QPoint((width() - whole.width()) / 2, (height() - whole.height()) / 2), whole));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (!box)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box->geometry()), 8, 8);
        // Drawn from the box's geometry, so the black backing follows the box whichever page is
        // current.
        p.fillPath(rounded, Qt::black);
    }

private:
    ConsumerPreview::ShapeLook m_look;
};

// The cover filling the stage box (cropped, rounded corners) with the play button 28 points
// above its bottom; in privacy mode a line in place of the picture.
class CoverPage : public QWidget {
public:
    CoverPage(const QImage& cover, const PrivacySource& privacy, QWidget* parent)
        : QWidget(parent)
        , m_cover(cover)
        , m_privacy(privacy)
    {
    }
    QWidget* button = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (!button)
            return;
        const QSize hint = button->sizeHint();
        // Placed by hand from the bottom up: on a page 500 high, a button 40 high gets its top at
        // 432 and ends 28 above the edge.
        button->setGeometry(
            QRect(QPoint((width() - hint.width()) / 2, height() - playButtonGap - hint.height()), hint));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 8, 8);
        // This black stays in view until a cover has been decoded, since the picture is skipped
        // while m_cover is null.
        p.fillPath(rounded, Qt::black);
        const QRect picture = rect();
        if (m_privacy.isOn()) {
            p.setPen(StageLook::textColor());
            // Keeps the text clear of the play button: a button 40 high takes 68 off the bottom of
            // the text area.
            const int below = button ? button->height() + playButtonGap : 0;
            p.drawText(picture.adjusted(12, 12, -12, -below), Qt::AlignCenter | Qt::TextWordWrap,
                       QStringLiteral("脱敏模式：不显示封面"));
            return;
        }
        if (m_cover.isNull())
            return;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(picture), 8, 8);
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the cover until it fills the page, then centres it under the clip: a 1000 × 1000
        // cover on a page of 270 × 480 becomes 480 × 480 and loses 105 on either side.
        const QSizeF filled = QSizeF(m_cover.size()).scaled(QSizeF(picture.size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(picture.x() + (picture.width() - filled.width()) / 2,
                           picture.y() + (picture.height() - filled.height()) / 2, filled.width(), filled.height()),
                    m_cover);
    }

private:
    // Refers to the view's own m_cover, so a newly decoded picture needs just an update() to
    // appear. The image and the privacy source must both outlive any painting of this page.
    const QImage& m_cover;
    const PrivacySource& m_privacy;
};

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps angle brackets in a name or title from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

LocalMediaPreviewView::LocalMediaPreviewView(AppModel& model, const LocalFileEntry& entry, const SyncFolder& folder,
                                             QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_entry(entry)
    , m_folder(folder)
    , m_look(ConsumerPreview::look(folder))
    , m_privacy(PrivacySource::of(model))
{
    setObjectName(QStringLiteral("localMediaPreview"));
    setMinimumSize(720, 480);
    setMaximumSize(1100, 760);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Stage.
    auto* stage = new StagePane(m_look, this);
    m_stagePane = stage;
    m_box = new QStackedWidget(stage);
    m_box->setObjectName(QStringLiteral("stageBox"));
    stage->box = m_box;
    // The page gets references to m_cover and m_privacy, not copies; loadCover changes the image
    // behind it and refreshStage asks for the repaint.
    auto* cover = new CoverPage(m_cover, m_privacy, m_box);
    m_coverPage = cover;
    m_play = new CoverPlayButton(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("播放"), cover);
    m_play->setObjectName(QStringLiteral("coverPlayButton"));
    m_play->setFont(TypeScale::title2(font()));
    // Inside a QDialog push buttons are auto-default, so Enter could press one unasked; this and
    // the other buttons of the view opt out.
    m_play->setAutoDefault(false);
    cover->button = m_play;
    m_video = new VideoPlayerPane(m_box);
    m_unavailable = new QLabel(QStringLiteral("无法打开本地文件"), m_box);
    m_unavailable->setAlignment(Qt::AlignCenter);
    StageLook::dress(*m_unavailable);
    m_box->addWidget(m_coverPage);
    m_box->addWidget(m_video);
    m_box->addWidget(m_unavailable);
    row->addWidget(stage, 1);
    auto* split = new QFrame(this);
    split->setFrameShape(QFrame::VLine);
    split->setFrameShadow(QFrame::Sunken);
    row->addWidget(split);

    // Info pane.
    // As wide as the shape asks, or wider where a larger font needs room for a fact's name and a
    // value of some fourteen characters beside it; taller than the sheet, it scrolls.
    auto* infoScroll = new QScrollArea(this);
    infoScroll->setObjectName(QStringLiteral("infoScroll"));
    infoScroll->setFrameShape(QFrame::NoFrame);
    infoScroll->setWidgetResizable(true);
    infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(font());
    // Adds up the fact name, the 12 points between the columns, fourteen wide characters and the
    // two side margins. If a character is 13 wide, that is 52 + 12 + 182 + 32 = 278, which applies
    // when the shape asks for less.
    const int factsWidth = metrics.horizontalAdvance(QStringLiteral("短剧目录")) + 12
        + metrics.horizontalAdvance(QString(14, u'中')) + 2 * 16;
    infoScroll->setFixedWidth(std::max(m_look.infoPaneWidth, factsWidth));
    m_info = new QWidget(infoScroll);
    m_info->setObjectName(QStringLiteral("infoPane"));
    auto* info = new QVBoxLayout(m_info);
    info->setContentsMargins(16, 16, 16, 16);
    info->setSpacing(12);
    const QFont caption = TypeScale::caption(font());
    const QFont caption2 = TypeScale::caption2(font());

    auto* titleRow = new QHBoxLayout();
    QFont headline = font();
    headline.setBold(true);
    m_title = textLabel(QStringLiteral("本地预览 · ") + m_look.titleSuffix, headline, m_info);
    m_close = new QPushButton(QStringLiteral("关闭"), m_info);
    m_close->setAutoDefault(false);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_close);
    info->addLayout(titleRow);

    auto* facts = new QGridLayout();
    facts->setHorizontalSpacing(12);
    facts->setVerticalSpacing(6);
    facts->setColumnStretch(1, 1);
    int factRow = 0;
    // Each call takes the next grid row through the captured factRow, so leaving out the optional
    // drama directory row leaves no gap.
    const auto addFact = [&](const QString& label, QWidget* value) {
        auto* name = textLabel(label, font(), m_info);
        UiStyle::setTone(*name, UiTone::Role::secondary);
        facts->addWidget(name, factRow, 0, Qt::AlignLeft | Qt::AlignTop);
        facts->addWidget(value, factRow, 1);
        ++factRow;
    };
    const auto valueLabel = [&](const QString& text) {
        QLabel* label = textLabel(text, font(), m_info);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_file = new PrivacyRedactedName(m_model, m_entry.name, 2, m_info);
    m_file->setObjectName(QStringLiteral("fileName"));
    m_file->setAlignment(Qt::AlignRight);
    addFact(QStringLiteral("文件"), m_file);
    addFact(QStringLiteral("形态"), valueLabel(SyncContentCategory::displayLabel(m_folder.targetCategory)));
    if (const auto drama = ConsumerPreview::dramaDirectoryLabel(m_folder)) {
        m_dramaDirectory = new PrivacyRedactedName(m_model, *drama, 2, m_info, PrivacyRedactedName::Kind::folder);
        m_dramaDirectory->setAlignment(Qt::AlignRight);
        addFact(QStringLiteral("短剧目录"), m_dramaDirectory);
    }
    addFact(QStringLiteral("画幅"), valueLabel(m_look.frameLabel));
    info->addLayout(facts);
    info->addWidget(divider(m_info));

    auto* section = textLabel(QStringLiteral("上传落点"), TypeScale::body(font(), QFont::DemiBold), m_info);
    info->addWidget(section);
    // Left empty here; refreshInfo fills it and replaces its lines on every refresh.
    m_destinations = new QVBoxLayout();
    m_destinations->setSpacing(2);
    info->addLayout(m_destinations);
    m_central = textLabel(QString(), caption, m_info);
    m_central->setObjectName(QStringLiteral("centralAsset"));
    m_central->setWordWrap(true);
    m_central->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(m_central);
    m_hint = textLabel(QString(), caption2, m_info);
    m_hint->setObjectName(QStringLiteral("reconcileHint"));
    m_hint->setWordWrap(true);
    // Hidden until a reconcile run has something to report; reconcile shows it.
    m_hint->setVisible(false);
    info->addWidget(m_hint);

    auto* actions = new QHBoxLayout();
    m_reconcile = new QPushButton(QStringLiteral("重新对账"), m_info);
    m_showCover = new QPushButton(QStringLiteral("显示封面"), m_info);
    for (QPushButton* b : {m_reconcile, m_showCover}) {
        b->setFont(caption);
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    actions->addStretch();
    info->addLayout(actions);
    info->addStretch();
    auto* footnote = textLabel(QStringLiteral("模拟 C 端：按同步夹 category 选画幅；播本地文件，不走 HLS。"), caption2,
                               m_info);
    footnote->setWordWrap(true);
    UiStyle::setTone(*footnote, UiTone::Role::tertiary);
    info->addWidget(footnote);
    infoScroll->setWidget(m_info);
    row->addWidget(infoScroll);

    // The view does not close anything itself. openSheet connects this signal to its dialog, and
    // another host has to do the same for the button and Escape to work.
    connect(m_close, &QPushButton::clicked, this, &LocalMediaPreviewView::closeRequested);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &LocalMediaPreviewView::closeRequested);
    connect(m_play, &QPushButton::clicked, this, &LocalMediaPreviewView::playFromCover);
    connect(m_showCover, &QPushButton::clicked, this, &LocalMediaPreviewView::showCoverAgain);
    // The returned task is dropped: a QCoro coroutine starts at once and goes on after its Task
    // object is gone, and the result arrives through m_problem and the reconciled signal.
    connect(m_reconcile, &QPushButton::clicked, this, [this] { reconcile(); });
    // These signals are not filtered by file: a change to some other task also lands here, and
    // refreshInfo looks up this file's record and task afresh.
    connect(&m_model, &AppModel::uploadRecordsChanged, this, &LocalMediaPreviewView::refreshInfo);
    connect(&m_model, &AppModel::tasksChanged, this, &LocalMediaPreviewView::refreshInfo);
    connect(&m_model, &AppModel::taskChanged, this, &LocalMediaPreviewView::refreshInfo);
    // Privacy mode may be switched (from the tray, say) while the sheet is open.
    connect(&m_privacy, &PrivacySource::changed, this, &LocalMediaPreviewView::followPrivacy);

    // These calls come last because they use the widgets built above. preparePlayer and loadCover
    // set the flags that refreshStage reads, so it has to follow them.
    preparePlayer();
    loadCover();
    refreshStage();
    refreshInfo();
}

LocalMediaPreviewView::~LocalMediaPreviewView() = default;

QDialog* LocalMediaPreviewView::openSheet(AppModel& model, const LocalFileEntry& entry, const SyncFolder& folder,
                                          QWidget* parent)
{
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("localMediaPreviewSheet"));
    // The dialog deletes itself when closed, and the view with it, so a caller must not use the
    // returned pointer after that without a guard such as QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("本地预览"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new LocalMediaPreviewView(model, entry, folder, dialog);
    layout->addWidget(view);
    connect(view, &LocalMediaPreviewView::closeRequested, dialog, &QDialog::close);
    // Lies within the view's own limits of 720 × 480 and 1100 × 760.
    dialog->resize(960, 600);
    // Returns at once instead of running a nested event loop, so the caller goes on while the
    // sheet is up.
    dialog->open();
    return dialog;
}

void LocalMediaPreviewView::followPrivacy()
{
    // The names follow by themselves; the cover is dropped or decoded, the texts masked again.
    loadCover();
    // Must follow loadCover, which clears m_coverFailed. With privacy on no decode starts, the
    // flag stays false and the cover page still counts as usable, showing its line of text instead
    // of the picture.
    refreshStage();
    refreshInfo();
}

void LocalMediaPreviewView::preparePlayer()
{
    if (m_entry.kind != LocalFileEntry::Kind::video)
        return;
    // With a cover the sheet opens on it and waits for "播放"; without one it plays at once.
    const bool hasCover = m_entry.pairedCoverPath.has_value();
    if (!hasCover)
        m_showCoverFirst = false;
    // Loads the video even when a cover stands in front of it, so playFromCover just has to switch
    // the page and call play.
    m_video->load(m_entry.path, !hasCover);
}

void LocalMediaPreviewView::loadCover()
{
    // Raised before the early return, so that answers to an earlier decode are dropped even when
    // no new one starts. If a decode began as generation 3 and privacy mode is then switched on,
    // the count is 4, the late answer no longer matches and the picture stays away.
    ++m_coverGeneration;
    m_cover = QImage();
    m_coverFailed = false;
    if (m_entry.kind != LocalFileEntry::Kind::video || !m_entry.pairedCoverPath || m_privacy.isOn())
        return;
    const quint64 generation = m_coverGeneration;
    BackgroundImage::decode(*m_entry.pairedCoverPath, maxCoverPixels, this,
                            [this, generation](BackgroundImage::Decoded decoded) {
                                if (generation != m_coverGeneration)
                                    return;
                                // A cover that does not answer is passed over as one that cannot
                                // be decoded: the paused player shows instead, until the cover
                                // comes.
                                if (decoded.image) {
                                    m_cover = *decoded.image;
                                    m_coverFailed = false;
                                } else {
                                    m_coverFailed = true;
                                }
                                refreshStage();
                                // The callback may come more than once: an answer without an image
                                // sets the failure flag for the time being, and a later one with
                                // an image clears it. Only the final answer counts as settled.
                                if (decoded.final)
                                    emit coverSettled();
                            });
}

void LocalMediaPreviewView::refreshStage()
{
    const bool isVideo = m_entry.kind == LocalFileEntry::Kind::video;
    // A cover that cannot be decoded is passed over: the paused player shows instead.
    const bool coverUsable = isVideo && m_entry.pairedCoverPath && !m_coverFailed;
    if (!isVideo) {
        m_stageKind = StageKind::unavailable;
        m_box->setCurrentWidget(m_unavailable);
    } else if (m_showCoverFirst && coverUsable) {
        m_stageKind = StageKind::cover;
        m_box->setCurrentWidget(m_coverPage);
        // Needed because the page may already be the current one, in which case setCurrentWidget
        // repaints nothing and a cover that has just arrived would stay unseen.
        m_coverPage->update();
    } else {
        m_stageKind = StageKind::video;
        m_box->setCurrentWidget(m_video);
    }
    // Offered when there is a cover to go back to and it is not the page on show; after a failed
    // decode it disappears.
    m_showCover->setVisible(isVideo && !m_showCoverFirst && coverUsable);
}

void LocalMediaPreviewView::playFromCover()
{
    m_showCoverFirst = false;
    refreshStage();
    // Play comes after refreshStage, so the player is the current page when it starts.
    m_video->play();
}

void LocalMediaPreviewView::showCoverAgain()
{
    // Switching pages only hides the player, so without the pause the video would go on behind the
    // cover.
    m_video->pause();
    m_showCoverFirst = true;
    refreshStage();
}

QStringList LocalMediaPreviewView::destinationTexts() const
{
    QStringList texts;
    for (const QWidget* line : m_destinationLabels) {
        // A line is either a plain label or a redacted name, as destinationLine chose, so both
        // types are tried; the texts come out in display order.
        if (const auto* label = qobject_cast<const QLabel*>(line))
            texts.append(label->text());
        else if (const auto* name = qobject_cast<const PrivacyRedactedName*>(line))
            texts.append(name->text());
    }
    return texts;
}

QWidget* LocalMediaPreviewView::destinationLine(const ConsumerPreview::DestinationLine& line, const QFont& font)
{
    // Without a name there is nothing to mask, and the whole line goes into an ordinary label.
    if (line.name.isEmpty()) {
        QLabel* label = textLabel(line.text(), font, m_info);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        UiStyle::setTone(*label, UiTone::Role::secondary);
        return label;
    }
    // The inbox path and the series title are the user's: masked in privacy mode, shown in place
    // while the pointer rests on the line.
    auto* label = new PrivacyRedactedName(
        m_privacy, line.isPath ? PrivacyRedactedName::Kind::folderPath : PrivacyRedactedName::Kind::folder, m_info);
    label->setFont(font);
    label->setLineLimit(3);
    label->setTone(UiTone::Role::secondary);
    label->setCopyable(true);
    // The words around the name are handed over apart from it, so that the name can be masked on
    // its own.
    label->setAffixes(line.before, line.after);
    label->setName(line.name);
    return label;
}

void LocalMediaPreviewView::refreshInfo()
{
    // Folder id and path together identify the upload; both the record and the task are looked up
    // by the pair, and either may be absent.
    const auto record = ConsumerPreview::matchingRecord(m_model.uploadRecords(), m_folder.id, m_entry.path);
    const auto task = m_model.localUploadTask(m_entry.path, m_folder.id);
    const auto lines = ConsumerPreview::destinationLines(record, task);
    // Deleting a widget also takes it out of its layout, so no separate removal is needed. The
    // list must be cleared straight after, or destinationTexts would read deleted widgets.
    qDeleteAll(m_destinationLabels);
    m_destinationLabels.clear();
    const QFont caption = TypeScale::caption(font());
    // No value at all gives the single line below saying nothing was uploaded; a list is shown as
    // it is, one widget per line.
    if (lines) {
        for (const ConsumerPreview::DestinationLine& line : *lines)
            m_destinationLabels.append(destinationLine(line, caption));
    } else {
        QLabel* label = textLabel(QStringLiteral("尚未上传或无台账"), caption, m_info);
        label->setWordWrap(true);
        UiStyle::setTone(*label, UiTone::Role::tertiary);
        m_destinationLabels.append(label);
    }
    for (QWidget* line : m_destinationLabels)
        m_destinations->addWidget(line);

    const auto asset = m_model.localAssetResolveLabel(m_entry.path, m_folder.id);
    // A resolved asset label wins over the record. A record alone shows the orange pending text,
    // and with neither the label is hidden, so text left from an earlier refresh is not seen.
    if (asset) {
        m_central->setText(QStringLiteral("中央 · ") + *asset);
        UiStyle::setTone(*m_central, UiTone::Role::primary);
    } else if (record) {
        m_central->setText(QStringLiteral("中央：待对账（content_hash 已有）"));
        UiStyle::setTone(*m_central, UiTone::Role::orange);
    }
    m_central->setVisible(asset || record);
    // Reconciling needs an upload record or a task that already has a content hash; a task still
    // without one leaves the button disabled when there is no record.
    m_reconcile->setEnabled(record || (task && task->contentHash));
    // The folder's own name, and the file's path in a reconciling problem, are the user's.
    if (const auto drama = ConsumerPreview::dramaDirectoryLabel(m_folder); drama && m_dramaDirectory)
        m_dramaDirectory->setName(*drama);
    // Rewritten on every refresh, so a privacy switch masks or unmasks a problem already on
    // display. Without a problem the hint is left alone, which keeps the success text in place.
    if (m_problem) {
        m_hint->setText(
            QStringLiteral("对账：")
            + PrivacyPaint::text(m_privacy, *m_problem,
                                 {m_entry.path, PrivacyDisplay::asFolder(m_folder.pathDisplay),
                                  PrivacyDisplay::asFolder(m_folder.name),
                                  PrivacyDisplay::asFolder(m_folder.dramaSeriesTitle.value_or(QString()))}));
    }
}

QCoro::Task<> LocalMediaPreviewView::reconcile()
{
    // The view may be deleted while the call is awaited, so after it members are reached through
    // this guarded pointer. The folder id and path are copied into locals, which live in the
    // coroutine's frame and stay valid for the call either way.
    QPointer<LocalMediaPreviewView> self(this);
    AppModel& model = m_model;
    const QUuid folderId = m_folder.id;
    const QString path = m_entry.path;
    const std::optional<QString> problem = co_await model.resolveAssetForLocalPath(folderId, path);
    if (!self)
        co_return;
    // A clean run is good news; only a problem is shown as one.
    self->m_problem = problem;
    // The success text goes in first because refreshInfo replaces it when m_problem is set; in the
    // reverse order a problem would be overwritten by the success message.
    self->m_hint->setText(QStringLiteral("对账完成"));
    self->refreshInfo();
    UiStyle::setTone(*self->m_hint, problem ? UiTone::Role::red : UiTone::Role::green);
    self->m_hint->setVisible(!self->m_hint->text().isEmpty());
    // Emitted last, so receivers find the hint and the info pane already up to date.
    emit self->reconciled();
}

} // namespace quillmer
