#include "ui/tasks/taskDetailView.h"

#include "app/appModel.h"
#include "ui/kit/capsuleLabel.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/coverChange.h"
#include "ui/tasks/taskAssetsSection.h"
#include "ui/tasks/taskDetailText.h"
#include "ui/tasks/taskInfoGrid.h"
#include "ui/tasks/taskLogSection.h"
#include "ui/tasks/taskResolveSection.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmer {
namespace {

// The height the sections need at a width (wrapped texts take more lines when narrow).
int naturalHeight(const QWidget& w, int width)
{
    return w.hasHeightForWidth() && width > 0 ? w.heightForWidth(width) : w.sizeHint().height();
}

// The sections above the log: never squeezed below their natural height (they scroll instead).
class SectionColumn : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override
    {
        return {QWidget::minimumSizeHint().width(), naturalHeight(*this, width())};
    }
};

// A scroll area that asks for all of its content's height, so it scrolls only when the sheet is
// too short for it.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return QSize(widget()->sizeHint().width(), naturalHeight(*widget(), width() - frame)) + QSize(frame, frame);
    }
};

} // namespace

TaskDetailView::TaskDetailView(AppModel& app, QUuid taskId, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_taskId(taskId)
{
    setObjectName(QStringLiteral("taskDetailView"));
    setMinimumSize(560, 520);
    m_hint = new CopyHint(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader();
    root->addWidget(m_header);
    root->addWidget(SheetParts::divider(this));

    m_body = new QStackedWidget(this);
    m_content = new QWidget(m_body);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // The info grid, the asset resolution and the assets keep their whole height (they never
    // scroll: the sheet is as tall as they need); the log takes the rest, at least a few rows of
    // it, and is the one part that scrolls.
    auto* upper = new FittingScrollArea(m_content);
    m_sections = upper;
    upper->installEventFilter(this);
    upper->setObjectName(QStringLiteral("detailSections"));
    upper->setFrameShape(QFrame::NoFrame);
    upper->setWidgetResizable(true);
    upper->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    upper->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new SectionColumn(upper);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_grid = new TaskInfoGrid(PrivacySource::of(m_app), sections);
    column->addWidget(m_grid);
    column->addWidget(SheetParts::divider(sections));
    m_resolve = new TaskResolveSection(app, *m_hint, sections);
    column->addWidget(m_resolve);
    column->addWidget(SheetParts::divider(sections));
    m_assets = new TaskAssetsSection(
        app, *m_hint, [this]() -> const TaskFileHooks& { return m_hooks; }, sections);
    column->addWidget(m_assets);
    column->addStretch(1);
    upper->setWidget(sections);
    content->addWidget(upper);
    content->addWidget(SheetParts::divider(m_content));
    m_log = new TaskLogSection(app, *m_hint, m_content);
    m_log->setMinimumHeight(180);
    content->addWidget(m_log, 1);
    m_body->addWidget(m_content);

    m_deleted = new QWidget(m_body);
    auto* deleted = new QVBoxLayout(m_deleted);
    deleted->addStretch(1);
    QLabel* gone = SheetParts::label(QStringLiteral("任务已删除"), font(), m_deleted);
    gone->setObjectName(QStringLiteral("taskDeletedText"));
    gone->setAlignment(Qt::AlignCenter);
    gone->setForegroundRole(QPalette::PlaceholderText);
    deleted->addWidget(gone);
    deleted->addStretch(1);
    m_body->addWidget(m_deleted);
    root->addWidget(m_body, 1);

    connect(m_hint, &CopyHint::changed, this, &TaskDetailView::showHint);
    connect(&app, &AppModel::tasksChanged, this, &TaskDetailView::refresh);
    connect(&app, &AppModel::taskChanged, this, [this](const QUuid& id) {
        if (id == m_taskId)
            refresh();
    });
    connect(&app, &AppModel::foldersChanged, this, &TaskDetailView::refresh);
    connect(&app, &AppModel::settingsChanged, this, &TaskDetailView::refresh);
    refresh();
    m_done->setFocus();
}

TaskDetailView::~TaskDetailView() = default;

void TaskDetailView::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("detailHeader"));
    m_header->installEventFilter(this);
    auto* bar = new QHBoxLayout(m_header);
    bar->setContentsMargins(16, 12, 16, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new PrivacyRedactedName(PrivacySource::of(m_app), PrivacyRedactedName::Kind::name, m_header);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setFont(TypeScale::headline(font()));
    titles->addWidget(m_title);
    m_badges = new QWidget(m_header);
    auto* badges = new QHBoxLayout(m_badges);
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(8);
    m_composition = new CapsuleLabel(m_badges);
    m_composition->setObjectName(QStringLiteral("compositionBadge"));
    m_composition->setFont(TypeScale::caption2(font(), QFont::DemiBold));
    badges->addWidget(m_composition);
    m_ledger = SheetParts::label(QStringLiteral("本地台账"), TypeScale::caption2(font()), m_badges);
    m_ledger->setObjectName(QStringLiteral("ledgerNote"));
    m_ledger->setForegroundRole(QPalette::PlaceholderText);
    badges->addWidget(m_ledger);
    badges->addStretch(1);
    titles->addWidget(m_badges);
    m_path = new PrivacyRedactedName(PrivacySource::of(m_app), PrivacyRedactedName::Kind::path, m_header);
    m_path->setObjectName(QStringLiteral("detailPath"));
    m_path->setFont(TypeScale::caption2(font()));
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setCopyable(true);
    titles->addWidget(m_path);
    bar->addLayout(titles, 1);

    m_changeCover = SheetParts::button(QStringLiteral("修改封面"), m_header);
    m_changeCover->setObjectName(QStringLiteral("headerChangeCoverButton"));
    m_changeCover->setToolTip(QStringLiteral("另选图片：写节点 inbox + 中央 cover-replace（不重转视频）"));
    connect(m_changeCover, &QPushButton::clicked, this, &TaskDetailView::changeCoverWithResult);
    bar->addWidget(m_changeCover);
    m_retryCover = SheetParts::button(QStringLiteral("重传封面"), m_header);
    m_retryCover->setObjectName(QStringLiteral("headerRetryCoverButton"));
    connect(m_retryCover, &QPushButton::clicked, this, [this] {
        if (const SyncTask* task = m_app.task(m_taskId)) {
            const SyncTask copy = *task;
            m_app.retryCover(copy);
        }
    });
    bar->addWidget(m_retryCover);
    m_done = SheetParts::button(QStringLiteral("完成"), m_header);
    m_done->setObjectName(QStringLiteral("doneButton"));
    // The sheet's default: Return triggers it, in a dialog through the default button, elsewhere
    // through the sheet's own key handling.
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &TaskDetailView::closeRequested);
    bar->addWidget(m_done);

    // The hint lies over the header's bottom edge and takes no room of its own.
    m_hintOverlay = SheetParts::label({}, TypeScale::caption2(font()), m_header);
    m_hintOverlay->setObjectName(QStringLiteral("detailCopyHint"));
    m_hintOverlay->setForegroundRole(QPalette::PlaceholderText);
    m_hintOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hintOverlay->hide();
}

void TaskDetailView::placeHint()
{
    m_hintOverlay->adjustSize();
    const int width = std::min(m_hintOverlay->sizeHint().width(), m_header->width() - 32);
    // Under the buttons, which sit in the middle of the header's height, so it covers no text.
    m_hintOverlay->setGeometry(m_header->width() - 16 - width,
                               m_header->height() - m_hintOverlay->sizeHint().height() - 2, width,
                               m_hintOverlay->sizeHint().height());
    m_hintOverlay->raise();
}

bool TaskDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        placeHint();
    // A new width changes how tall the wrapped texts are.
    if (watched == m_sections && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width()) {
        // After the layout pass that resized it, not inside it.
        QTimer::singleShot(0, this, &TaskDetailView::fitSections);
    }
    return QWidget::eventFilter(watched, event);
}

void TaskDetailView::refresh()
{
    SheetParts::restyleDividers(this);
    m_path->setColor(UiTone::secondary(palette()));
    const SyncTask* found = m_app.task(m_taskId);
    if (!found) {
        m_title->setPlainText(QStringLiteral("任务详情"));
        setWindowTitle(QStringLiteral("任务详情"));
        m_badges->hide();
        m_path->hide();
        m_changeCover->hide();
        m_retryCover->hide();
        m_body->setCurrentWidget(m_deleted);
        return;
    }
    const SyncTask task = *found;
    m_title->setName(task.fileName);
    // The window names what it shows (the masked name in privacy mode).
    setWindowTitle(QStringLiteral("任务详情 · ") + PrivacyPaint::name(PrivacySource::of(m_app), task.fileName).text);
    m_badges->show();
    m_composition->setText(task.compositionLabel());
    m_ledger->setVisible(task.fromLocalRecord);
    m_path->show();
    m_path->setName(task.localPath);
    m_changeCover->setVisible(TaskDetailText::offersChangeCover(task));
    m_retryCover->setVisible(TaskDetailText::offersRetryCover(task));
    m_body->setCurrentWidget(m_content);
    m_grid->setTask(task, m_app.folders());
    m_resolve->setTask(task, m_app.folders());
    m_assets->setTask(task);
    m_log->setTask(task);
    showHint();
    fitSections();
}

void TaskDetailView::showHint()
{
    const SyncTask* task = m_app.task(m_taskId);
    const std::optional<QString> shown = m_hint->shownText(
        PrivacySource::of(m_app), task ? PrivacyDisplay::namesOf(*task, m_app.folders()) : QStringList());
    m_hintOverlay->setText(shown.value_or(QString()));
    m_hintOverlay->setVisible(shown.has_value());
    placeHint();
}

void TaskDetailView::fitSections()
{
    // Rows that appear or go, and the width, change how tall the sections want to be; they take
    // exactly that (only the log scrolls), so any height left over goes to the log.
    m_sections->setFixedHeight(m_sections->sizeHint().height());
    // The sheet is never shorter than the header, those sections and a few rows of the log (a
    // larger font makes them taller), so nothing is squeezed under the log.
    setMinimumSize(QSize(560, 520).expandedTo(layout()->totalMinimumSize()));
}

void TaskDetailView::changeCoverWithResult()
{
    CoverChange::run(m_app, m_taskId, m_hooks, window(), this, [this](const std::optional<QString>& failure) {
        m_hint->set(failure ? QStringLiteral("修改封面失败：") + *failure : QStringLiteral("封面已更新"));
    });
}

void TaskDetailView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        emit closeRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TaskDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_log)
        refresh();
}

} // namespace quillmer
