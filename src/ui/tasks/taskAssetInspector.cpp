/*
 * Shows one task's video and cover in a side panel and sends the user's choices to the model. Data
 * flows one way: buildUi creates the widgets once, model signals lead to refresh, and refresh
 * reads the task by its id and rewrites what is shown. Clicks call the model or the file hooks and
 * do not edit the displayed task data themselves. The one piece of state the panel adds is
 * m_failureText, the outcome of the last cover change, which refresh displays along with the rest.
 */
#include "ui/tasks/taskAssetInspector.h"

#include "app/appModel.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/coverChange.h"
#include "ui/tasks/inspectorAssetRow.h"
#include "ui/tasks/taskInspectorText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QFontMetrics>
#include <QScrollArea>

#include <algorithm>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmer {
namespace {

enum class HeaderGlyph { detail, close };

// The header's two icons, drawn in the palette's text colour so they need no icon theme. The close
// mark is a disc of that colour with the cross drawn in the window's colour, so the cross reads in
// the light palette as in the dark one.
QIcon headerIcon(HeaderGlyph glyph, const QPalette& palette)
{
    const int side = 16;
    // Twice as many pixels at a ratio of 2 keeps the drawing coordinates at 16 by 16 while the
    // icon stays sharp on dense screens.
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    if (glyph == HeaderGlyph::detail) {
        p.setPen(QPen(palette.color(QPalette::WindowText), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.08, s * 0.56, s * 0.76), 1.5, 1.5);
        p.drawLine(QPointF(s * 0.24, s * 0.28), QPointF(s * 0.52, s * 0.28));
        p.drawLine(QPointF(s * 0.24, s * 0.44), QPointF(s * 0.44, s * 0.44));
        p.setBrush(QColor(0, 0, 0, 0));
        p.drawEllipse(QRectF(s * 0.46, s * 0.5, s * 0.3, s * 0.3));
        p.drawLine(QPointF(s * 0.72, s * 0.76), QPointF(s * 0.9, s * 0.94));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(TaskAssetInspector::closeMarkDisc(palette));
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setPen(QPen(palette.color(QPalette::Window), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.35, s * 0.35), QPointF(s * 0.65, s * 0.65));
        p.drawLine(QPointF(s * 0.65, s * 0.35), QPointF(s * 0.35, s * 0.65));
    }
    return QIcon(pm);
}

} // namespace

// Takes the text colour at 45 percent opacity, composites it with the window colour and passes the
// result through UiTone::readableOn against that same window colour. The palette is the only
// input, so the icon has to be drawn again when it changes.
QColor TaskAssetInspector::closeMarkDisc(const QPalette& palette)
{
    QColor soft = palette.color(QPalette::WindowText);
    soft.setAlphaF(0.45f);
    const QColor paper = palette.color(QPalette::Window);
    return UiTone::readableOn(UiTone::composited(soft, paper), paper);
}

// Scales with the font but does not go below 340 pixels: an advance of 13 gives 312 and so 340,
// while one of 16 gives 384.
int TaskAssetInspector::panelWidth(const QFont& font)
{
    return std::max(340, 24 * QFontMetrics(font).horizontalAdvance(u'中'));
}

// The model is held by reference and must outlive the panel. The widgets have to exist before
// refresh runs, because it writes to them without checking for null.
TaskAssetInspector::TaskAssetInspector(AppModel& app, QUuid taskId, QWidget* parent, MediaThumbnailLoader* loader)
    : QWidget(parent)
    , m_app(app)
    , m_taskId(taskId)
{
    setObjectName(QStringLiteral("taskAssetInspector"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Without a loader from the caller, the panel uses the cache shared by the process.
    buildUi(loader ? *loader : MediaThumbnailLoader::shared());
    connect(&app, &AppModel::tasksChanged, this, &TaskAssetInspector::refresh);
    // This signal names one task, so changes to other tasks are skipped.
    connect(&app, &AppModel::taskChanged, this, [this](const QUuid& id) {
        if (id == m_taskId)
            refresh();
    });
    connect(&app, &AppModel::settingsChanged, this, &TaskAssetInspector::refresh);
    refresh();
}

// Creates the fixed widget tree once: a header, then a stack with one page for the task and one
// for a task that is gone. Whatever depends on the task or the palette is left to refresh, which
// is why several labels, the icons and the upload button start out empty.
void TaskAssetInspector::buildUi(MediaThumbnailLoader& loader)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: title and file name, detail and close.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    titles->addWidget(SheetParts::label(QStringLiteral("任务文件"), headline, this));
    m_subtitle = new PrivacyRedactedName(PrivacySource::of(m_app), PrivacyRedactedName::Kind::name, this);
    m_subtitle->setObjectName(QStringLiteral("inspectorFileName"));
    m_subtitle->setFont(TypeScale::caption(font()));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_detailButton = new QToolButton(this);
    m_detailButton->setObjectName(QStringLiteral("inspectorDetailButton"));
    m_detailButton->setAutoRaise(true);
    m_detailButton->setToolTip(QStringLiteral("完整任务详情"));
    m_detailButton->setAccessibleName(QStringLiteral("完整任务详情"));
    connect(m_detailButton, &QToolButton::clicked, this, &TaskAssetInspector::detailRequested);
    header->addWidget(m_detailButton);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("inspectorCloseButton"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(QStringLiteral("关闭侧栏"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭侧栏"));
    connect(m_closeButton, &QToolButton::clicked, this, &TaskAssetInspector::closeRequested);
    header->addWidget(m_closeButton);
    root->addLayout(header);
    root->addWidget(SheetParts::divider(this));

    m_body = new QStackedWidget(this);
    root->addWidget(m_body, 1);

    // The task: its rows in a scroll area, then the action area.
    m_taskPage = new QWidget(m_body);
    auto* page = new QVBoxLayout(m_taskPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* scroll = new QScrollArea(m_taskPage);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows follow the width of the panel. With the horizontal bar switched off, the user would
    // have no bar to reach wider content.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    rows->setBackgroundRole(QPalette::Window);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(12, 12, 12, 12);
    rowsLayout->setSpacing(8);
    m_videoRow = new InspectorAssetRow(InspectorAssetRow::Kind::video, loader, PrivacySource::of(m_app), rows);
    m_coverRow = new InspectorAssetRow(InspectorAssetRow::Kind::cover, loader, PrivacySource::of(m_app), rows);
    rowsLayout->addWidget(m_videoRow);
    rowsLayout->addWidget(m_coverRow);
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    page->addWidget(scroll, 1);
    page->addWidget(SheetParts::divider(m_taskPage));

    // Each tick passes a value for its own asset and nullopt for the other one.
    connect(m_videoRow, &InspectorAssetRow::checkToggled, this,
            [this](bool on) { m_app.setAssetSelection(m_taskId, on, std::nullopt); });
    connect(m_coverRow, &InspectorAssetRow::checkToggled, this,
            [this](bool on) { m_app.setAssetSelection(m_taskId, std::nullopt, on); });
    // The lambdas copy the row pointer, as the loop variable is gone by the time of a click. They
    // read the path at that moment, so it is the one last given to the row.
    for (InspectorAssetRow* row : {m_videoRow, m_coverRow}) {
        connect(row, &InspectorAssetRow::previewRequested, this,
                [this, row] { m_hooks.previewFiles({row->values().path}, this); });
        connect(row, &InspectorAssetRow::revealRequested, this,
                [this, row] { m_hooks.revealFile(row->values().path); });
    }
    connect(m_coverRow, &InspectorAssetRow::changeCoverRequested, this, &TaskAssetInspector::changeCover);

    auto* actions = new QWidget(m_taskPage);
    actions->setObjectName(QStringLiteral("inspectorActions"));
    actions->setAutoFillBackground(true);
    actions->setBackgroundRole(QPalette::Button);
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->setContentsMargins(12, 12, 12, 12);
    actionLayout->setSpacing(8);
    m_failure = SheetParts::label({}, TypeScale::caption(font()), actions);
    m_failure->setObjectName(QStringLiteral("coverFailure"));
    m_failure->setWordWrap(true);
    // Hidden from the start, which makes coverFailure answer nullopt until refresh shows a
    // message.
    m_failure->hide();
    actionLayout->addWidget(m_failure);
    auto* selectLine = new QHBoxLayout;
    QPushButton* selectAll = SheetParts::button(QStringLiteral("全选"), actions);
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    QPushButton* selectNone = SheetParts::button(QStringLiteral("取消全选"), actions);
    selectNone->setObjectName(QStringLiteral("selectNoneButton"));
    connect(selectAll, &QPushButton::clicked, this, [this] { m_app.selectAllAssets(m_taskId, true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { m_app.selectAllAssets(m_taskId, false); });
    selectLine->addWidget(selectAll);
    selectLine->addWidget(selectNone);
    selectLine->addStretch(1);
    m_summary = SheetParts::label({}, TypeScale::caption2(font()), actions);
    m_summary->setObjectName(QStringLiteral("selectionSummary"));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    selectLine->addWidget(m_summary);
    actionLayout->addLayout(selectLine);
    m_upload = SheetParts::button({}, actions);
    m_upload->setObjectName(QStringLiteral("uploadSelectedButton"));
    m_upload->setMinimumHeight(32);
    connect(m_upload, &QPushButton::clicked, this, [this] { m_app.uploadSelectedAssets(m_taskId); });
    actionLayout->addWidget(m_upload);
    page->addWidget(actions);
    m_body->addWidget(m_taskPage);

    // The task is gone.
    m_missingPage = new QWidget(m_body);
    auto* missing = new QVBoxLayout(m_missingPage);
    missing->addStretch(1);
    QLabel* gone = SheetParts::label(QStringLiteral("任务已不存在"), font(), m_missingPage);
    gone->setObjectName(QStringLiteral("taskMissingText"));
    gone->setAlignment(Qt::AlignCenter);
    gone->setForegroundRole(QPalette::PlaceholderText);
    missing->addWidget(gone);
    missing->addStretch(1);
    m_body->addWidget(m_missingPage);

    setTabOrder(m_detailButton, m_closeButton);
}

std::optional<QString> TaskAssetInspector::coverFailure() const
{
    // isHidden reflects this label's own setting, so the answer also holds while the panel is not
    // on screen. The text returned is the displayed one, after PrivacyPaint.
    if (m_failure->isHidden())
        return std::nullopt;
    return m_failure->text();
}

// Rewrites the panel from the palette, the model and m_failureText. The palette part runs first
// and also for a missing task, since the header remains in view in both cases. It works from the
// current state and not from what changed, so the signals, the cover callback and changeEvent can
// all call it the same way.
void TaskAssetInspector::refresh()
{
    m_detailButton->setIcon(headerIcon(HeaderGlyph::detail, palette()));
    m_closeButton->setIcon(headerIcon(HeaderGlyph::close, palette()));
    SheetParts::setTextColor(m_failure, UiTone::color(palette(), UiTone::Role::red));
    m_subtitle->setColor(UiTone::secondary(palette()));
    SheetParts::restyleDividers(this);
    // The prominent button: filled with the accent while it can be pressed.
    QPalette prominent = palette();
    // The disabled group is left alone, so a button that cannot be pressed is not filled with the
    // accent.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        prominent.setColor(group, QPalette::Button, UiTone::accent(palette()));
        prominent.setColor(group, QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    }
    m_upload->setPalette(prominent);

    // The pointer is fetched anew on each refresh and not kept, since the task may have left the
    // model by the next one.
    const SyncTask* task = m_app.task(m_taskId);
    if (!task) {
        m_subtitle->hide();
        m_body->setCurrentWidget(m_missingPage);
        return;
    }
    // The message stays in m_failureText as it was composed, and the shown text is derived from it
    // each time. Working from the label's text instead would start from a version already passed
    // through PrivacyPaint.
    m_failure->setText(m_failureText ? PrivacyPaint::text(PrivacySource::of(m_app), *m_failureText,
                                                          PrivacyDisplay::namesOf(*task, m_app.folders()))
                                     : QString());
    m_failure->setVisible(m_failureText.has_value());
    m_subtitle->show();
    m_subtitle->setName(task->fileName);
    m_body->setCurrentWidget(m_taskPage);

    InspectorAssetRow::Values video;
    video.name = task->fileName;
    video.path = task->localPath;
    video.size = task->sizeBytes;
    video.statusText = TaskInspectorText::videoStatus(*task);
    // The video's tone is derived from the task as a whole, while the cover row uses the cover's
    // own state.
    video.tone = TaskRowText::statusTone(*task);
    video.checked = task->includeVideo;
    m_videoRow->setValues(video);

    m_coverRow->setVisible(task->hasCover());
    // The dereference of coverLocalPath below relies on hasCover being true only when a path is
    // set.
    if (task->hasCover()) {
        InspectorAssetRow::Values cover;
        cover.name = TaskInspectorText::coverName(*task);
        cover.path = *task->coverLocalPath;
        cover.size = task->coverSizeBytes;
        cover.statusText = TaskRowText::coverStateLabel(task->coverStatus);
        cover.tone = TaskRowText::coverStateTone(task->coverStatus);
        cover.checked = task->includeCover;
        m_coverRow->setValues(cover);
    }

    // Summary, button title and enabled state all come from this one value, so they describe the
    // same selection.
    const TaskInspectorText::Selection selection = TaskInspectorText::selection(*task);
    m_summary->setText(TaskInspectorText::summary(selection));
    m_upload->setText(TaskInspectorText::uploadTitle(selection));
    m_upload->setEnabled(TaskInspectorText::canUpload(selection));
}

void TaskAssetInspector::changeCover()
{
    // The panel is both the dialog's parent and the receiver. As run calls back only while the
    // receiver exists, the lambda can capture this without a guard of its own.
    CoverChange::run(m_app, m_taskId, m_hooks, this, this, [this](const std::optional<QString>& failure) {
        // A failure stays in view until the next change; a success clears an earlier one.
        m_failureText = failure ? std::optional<QString>(QStringLiteral("修改封面失败：") + *failure) : std::nullopt;
        // Setting m_failureText alone changes nothing on screen; refresh carries it to the label.
        refresh();
    });
}

void TaskAssetInspector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_upload is among the last widgets buildUi makes, so it serves as the sign that the others
    // exist. An earlier palette change is covered by the refresh that ends the constructor.
    if (event->type() == QEvent::PaletteChange && m_upload)
        refresh();
}

} // namespace quillmer
