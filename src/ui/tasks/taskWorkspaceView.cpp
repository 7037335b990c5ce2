/*
 * Builds the task pane and keeps its widgets in step with one list model that the list and the
 * gallery both draw from. The tabs, search field and sort box own their settings: the setters move
 * the widget, and its change signal updates the model. Task and model signals lead back to
 * refreshContent(), which picks the page and writes the footer. The id in m_state says which task
 * is inspected, and refreshInspector() turns it into a side panel. Row actions all pass through
 * runAction(). buildUi() has to run before the handlers are connected, because they use its
 * widgets without checking them.
 */
#include "ui/tasks/taskWorkspaceView.h"

#include "app/appModel.h"
#include "platform/defaults.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/coverChange.h"
#include "ui/tasks/statusTabBar.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmer {
namespace {

// The stored value is the only record of the mode: setListMode() writes it and isGallery() reads
// it back, with no copy in a member.
const QString kListModeKey = QStringLiteral("taskListMode");

enum class Glyph { search, list, grid, tray };

// Small line icons drawn in the palette's text colour, so they need no icon theme.
QIcon drawnIcon(Glyph glyph, const QColor& ink, int side = 16)
{
    // The pixmap has twice the pixels and a device pixel ratio of 2, so the shapes below are
    // placed in logical units. A side of 16 gives 32 × 32 pixels, drawn with coordinates from 0 to
    // 16.
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    const double s = side;
    switch (glyph) {
    case Glyph::search:
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.5, s * 0.5));
        p.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.85, s * 0.85));
        break;
    case Glyph::list:
        // Three rows of a dot and a line; for a side of 16 they lie at y = 4, 8 and 12.
        for (int i = 0; i < 3; ++i) {
            const double y = s * (0.25 + 0.25 * i);
            p.drawPoint(QPointF(s * 0.18, y));
            p.drawLine(QPointF(s * 0.35, y), QPointF(s * 0.85, y));
        }
        break;
    case Glyph::grid:
        // Four squares of 0.3 of the side, starting at 0.15 and 0.53, which leaves a gap of 0.08
        // between them.
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(s * (0.15 + 0.38 * i), s * (0.15 + 0.38 * j), s * 0.3, s * 0.3), 1, 1);
        }
        break;
    case Glyph::tray:
        p.drawPolyline(QPolygonF{{s * 0.1, s * 0.55}, {s * 0.3, s * 0.2}, {s * 0.7, s * 0.2}, {s * 0.9, s * 0.55}});
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.55, s * 0.8, s * 0.3), 1.5, 1.5);
        break;
    }
    return QIcon(pm);
}

// The task id of a task thumbnail's cache key ("t:<ID>|..."), if it is one.
std::optional<QUuid> taskOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("t:")))
        return std::nullopt;
    // The 36 characters after "t:" are a UUID written without braces. Text that does not parse
    // gives a null id, so a malformed key is treated like a key of another kind.
    const QUuid id = QUuid::fromString(QStringView(key).mid(2, 36));
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

TaskWorkspaceView::TaskWorkspaceView(AppModel& app, Defaults& defaults, std::optional<QUuid> folderId, Hooks hooks,
                                     MediaThumbnailLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_defaults(defaults)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("taskWorkspace"));
    // The state is filled in before buildUi(), which passes it to both item views.
    m_state.app = &app;
    m_state.loader = loader ? loader : &MediaThumbnailLoader::shared();
    m_state.privacy = &PrivacySource::of(app);
    m_model = new TaskListModel(app, this);
    m_model->setFolderId(folderId);
    // Without a factory from the host, this one is stored in the hook itself, so
    // refreshInspector() calls either in the same way. The panel gets the same loader as the views
    // and asks to be closed through a signal.
    if (!m_hooks.inspectorFactory) {
        m_hooks.inspectorFactory = [this](const QUuid& taskId, QWidget* parent) -> QWidget* {
            auto* inspector = new TaskAssetInspector(m_app, taskId, parent, m_state.loader);
            inspector->setFileHooks(fileHooks());
            connect(inspector, &TaskAssetInspector::closeRequested, this, &TaskWorkspaceView::closeInspector);
            connect(inspector, &TaskAssetInspector::detailRequested, this,
                    [this, taskId] { emit detailRequested(taskId); });
            return inspector;
        };
    }
    m_note = new CopyHint(this);
    m_note->setClearDelayMs(6000);
    buildUi();
    connect(m_note, &CopyHint::changed, this, &TaskWorkspaceView::showNote);
    connect(m_state.privacy, &PrivacySource::changed, this, &TaskWorkspaceView::followPrivacy);

    connect(m_model, &TaskListModel::countsChanged, this, &TaskWorkspaceView::refreshCounts);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TaskWorkspaceView::refreshContent);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &TaskWorkspaceView::refreshContent);
    // A task change can remove the inspected task. refreshInspector() looks it up again and takes
    // the panel away if it is gone.
    connect(&app, &AppModel::tasksChanged, this, &TaskWorkspaceView::refreshInspector);
    connect(&app, &AppModel::foldersChanged, this, [this] { m_list->viewport()->update(); });
    connect(m_state.loader, &MediaThumbnailLoader::ready, this, [this](const QString& key) {
        const auto id = taskOfKey(key);
        // A key without a task id counts as row -1, and a negative row means there is nothing to
        // repaint.
        const int row = id ? m_model->rowOf(*id) : -1;
        if (row < 0)
            return;
        // Repaints just the cell of that row in the view now in use, not the whole viewport, since
        // thumbnails arrive one by one.
        TaskItemView* view = isGallery() ? m_gallery : m_list;
        view->viewport()->update(view->visualRect(m_model->index(row)));
    });
    // A failed load repaints its cell in the same way as a finished one.
    connect(m_state.loader, &MediaThumbnailLoader::failed, this, [this](const QString& key) {
        const auto id = taskOfKey(key);
        const int row = id ? m_model->rowOf(*id) : -1;
        if (row < 0)
            return;
        TaskItemView* view = isGallery() ? m_gallery : m_list;
        view->viewport()->update(view->visualRect(m_model->index(row)));
    });
    // The model was given its folder before its signals were connected, so the first counts have
    // to be fetched by hand.
    refreshCounts();
    refreshContent();
}

TaskWorkspaceView::~TaskWorkspaceView() = default;

void TaskWorkspaceView::buildUi()
{
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* mainColumn = new QWidget(this);
    auto* column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    root->addWidget(mainColumn, 1);

    // Status tabs sharing the row equally.
    m_tabs = new StatusTabBar(mainColumn);
    m_tabs->setObjectName(QStringLiteral("statusTabs"));
    m_tabs->setAccessibleName(QStringLiteral("任务状态"));
    // A tab's index is its filter's index in allTaskStatusFilters(). The handler below,
    // setStatusFilter() and refreshCounts() all rely on this, so the tabs must be added in exactly
    // that order.
    for (TaskStatusFilter f : allTaskStatusFilters())
        m_tabs->addStatusTab(label(f));
    // Connected after the tabs are added: QTabBar makes the first tab current by itself, and the
    // signal for that would run refreshContent() while the footer and the pages are still null.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i < allTaskStatusFilters().size()) {
            m_model->setStatusFilter(allTaskStatusFilters()[i]);
            // Refreshed directly too, so the footer and the empty page are right even if the model
            // reports neither a reset nor a layout change.
            refreshContent();
        }
    });
    column->addWidget(m_tabs);
    column->addWidget(SheetParts::divider(mainColumn));

    // Search bar: field, sort, list or gallery.
    auto* bar = new QWidget(mainColumn);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    barLayout->setSpacing(10);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("taskSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索文件名 / 路径…"));
    m_search->setAccessibleName(QStringLiteral("搜索任务"));
    m_search->setClearButtonEnabled(true);
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_model->setSearchText(t);
        refreshContent();
    });
    barLayout->addWidget(m_search, 1);
    m_sort = new QComboBox(bar);
    m_sort->setObjectName(QStringLiteral("taskSort"));
    m_sort->setAccessibleName(QStringLiteral("排序"));
    m_sort->setToolTip(QStringLiteral("排序"));
    m_sort->setMinimumWidth(110);
    for (TaskSortKey k : allTaskSortKeys())
        m_sort->addItem(label(k));
    // Connected after filling, so the selection QComboBox makes when the first item is added does
    // not reach the model. Item indexes match allTaskSortKeys().
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < allTaskSortKeys().size())
            m_model->setSortKey(allTaskSortKeys()[i]);
    });
    barLayout->addWidget(m_sort);
    // A button group is exclusive by default, so checking one mode button unchecks the other.
    auto* modes = new QButtonGroup(bar);
    m_listButton = new QToolButton(bar);
    m_listButton->setObjectName(QStringLiteral("listModeButton"));
    m_listButton->setAccessibleName(QStringLiteral("列表"));
    m_galleryButton = new QToolButton(bar);
    m_galleryButton->setObjectName(QStringLiteral("galleryModeButton"));
    m_galleryButton->setAccessibleName(QStringLiteral("图墙"));
    for (QToolButton* b : {m_listButton, m_galleryButton}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setToolTip(QStringLiteral("列表 / 图墙"));
        modes->addButton(b);
        barLayout->addWidget(b);
    }
    barLayout->setSpacing(10);
    // Uses clicked rather than toggled, because setListMode() sets the checked state itself and
    // would otherwise call itself back.
    connect(m_listButton, &QToolButton::clicked, this, [this] { setListMode(QStringLiteral("list")); });
    connect(m_galleryButton, &QToolButton::clicked, this, [this] { setListMode(QStringLiteral("gallery")); });
    column->addWidget(bar);
    column->addWidget(SheetParts::divider(mainColumn));

    // Content: the empty state, the list or the gallery.
    m_content = new QStackedWidget(mainColumn);
    m_empty = new QWidget(m_content);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    m_trayIcon = new QLabel(m_empty);
    m_trayIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_trayIcon);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(m_emptyText);
    m_showAll = new QPushButton(QStringLiteral("查看全部"), m_empty);
    m_showAll->setObjectName(QStringLiteral("showAllButton"));
    // Goes through the tab bar, so the selected tab and the model's filter change together.
    connect(m_showAll, &QPushButton::clicked, this, [this] { setStatusFilter(TaskStatusFilter::all); });
    emptyLayout->addWidget(m_showAll, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // Both views exist from the start on the same model and state, so a change of mode only swaps
    // the page and loads no tasks again.
    m_list = new TaskItemView(TaskItemView::Mode::list, *m_model, m_state, m_content);
    m_gallery = new TaskItemView(TaskItemView::Mode::gallery, *m_model, m_state, m_content);
    for (TaskItemView* view : {m_list, m_gallery}) {
        connect(view, &TaskItemView::actionTriggered, this, &TaskWorkspaceView::runAction);
        m_content->addWidget(view);
    }
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);
    column->addWidget(SheetParts::divider(mainColumn));

    // Footer.
    auto* footer = new QWidget(mainColumn);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 8, 16, 8);
    m_footer = new QLabel(footer);
    m_footer->setObjectName(QStringLiteral("footerText"));
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    m_footer->setFont(TypeScale::caption(m_footer->font()));
    footerLayout->addWidget(m_footer);
    m_footerNote = new QLabel(footer);
    m_footerNote->setObjectName(QStringLiteral("footerNote"));
    // The note carries a failure message; as plain text, anything in it that looks like markup is
    // shown as written and not interpreted by QLabel.
    m_footerNote->setTextFormat(Qt::PlainText);
    m_footerNote->setFont(m_footer->font());
    m_footerNote->hide();
    footerLayout->addWidget(m_footerNote, 1);
    footerLayout->addStretch(1);
    m_closeSide = new QPushButton(QStringLiteral("关闭侧栏"), footer);
    m_closeSide->setObjectName(QStringLiteral("closeSidePanelButton"));
    connect(m_closeSide, &QPushButton::clicked, this, &TaskWorkspaceView::closeInspector);
    footerLayout->addWidget(m_closeSide);
    column->addWidget(footer);

    // The side panel's place: 340 wide (wider with a larger font), shown while the inspected task
    // exists.
    m_sidePlace = new QWidget(this);
    m_sidePlace->setObjectName(QStringLiteral("sidePanelPlace"));
    m_sidePlace->setFixedWidth(TaskAssetInspector::panelWidth(font()));
    auto* sideLayout = new QHBoxLayout(m_sidePlace);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    auto* sideLine = new QFrame(m_sidePlace);
    sideLine->setFrameShape(QFrame::VLine);
    sideLine->setFrameShadow(QFrame::Plain);
    sideLayout->addWidget(sideLine);
    root->addWidget(m_sidePlace);
    m_sidePlace->hide();

    paintIcons();
    // Comes last because setListMode() calls refreshContent(), which uses the pages, the footer
    // and the close button made above. With nothing stored yet, this also writes "list" to the
    // defaults.
    setListMode(m_defaults.string(kListModeKey).value_or(QStringLiteral("list")));
}

void TaskWorkspaceView::paintIcons()
{
    const QColor ink = palette().color(QPalette::Text);
    const QColor faint = palette().color(QPalette::PlaceholderText);
    m_searchIcon->setIcon(drawnIcon(Glyph::search, faint));
    m_listButton->setIcon(drawnIcon(Glyph::list, ink));
    m_galleryButton->setIcon(drawnIcon(Glyph::grid, ink));
    m_trayIcon->setPixmap(drawnIcon(Glyph::tray, faint, 40).pixmap(40, 40));
    // The red is worked out from the view's palette, so it is set again along with the icons. Only
    // the label's own palette changes, which does not send a palette event back to this view.
    QPalette notePalette = m_footerNote->palette();
    notePalette.setColor(QPalette::WindowText, UiTone::color(palette(), UiTone::Role::red));
    m_footerNote->setPalette(notePalette);
}

// Palette events can arrive before buildUi() has made the buttons; the null check leaves them out,
// and buildUi() paints the icons itself.
void TaskWorkspaceView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The drawn icons follow a light or dark palette.
    if (event->type() == QEvent::PaletteChange && m_listButton)
        paintIcons();
}

// Only the model's folder changes. The tab, the search text, the sort key and the inspected task
// stay as they are, even if that task is in another folder.
void TaskWorkspaceView::setFolderId(const std::optional<QUuid>& folderId)
{
    m_model->setFolderId(folderId);
    refreshContent();
}

void TaskWorkspaceView::followPrivacy(bool on)
{
    // Loading again when privacy mode ends, as a fresh view would.
    if (!on)
        m_state.loader->forgetFailures();
    m_list->viewport()->update();
    m_gallery->viewport()->update();
    showNote();
}

void TaskWorkspaceView::showNote()
{
    // The text depends on the privacy state at this moment, so it is asked for again whenever the
    // note or the mode changes. No text clears and hides the label.
    const std::optional<QString> shown = m_note->shownText(*m_state.privacy);
    m_footerNote->setText(shown.value_or(QString()));
    m_footerNote->setVisible(shown.has_value());
}

// Moves the tab, and the tab's signal sets the model's filter. Choosing the current tab again
// emits nothing, and a filter missing from the list gives index -1, which QTabBar ignores.
void TaskWorkspaceView::setStatusFilter(TaskStatusFilter filter)
{
    m_tabs->setCurrentIndex(int(allTaskStatusFilters().indexOf(filter)));
}

// Works through the combo box's signal. An unknown key gives index -1, which clears the selection
// but is stopped by the handler's range check, so the model keeps its key.
void TaskWorkspaceView::setSortKey(TaskSortKey key)
{
    m_sort->setCurrentIndex(int(allTaskSortKeys().indexOf(key)));
}

// The model follows through textChanged, which QLineEdit does not emit when the text is the same.
void TaskWorkspaceView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

void TaskWorkspaceView::setListMode(const QString& mode)
{
    // Stored before anything else, because refreshContent() below asks isGallery(), which reads
    // the stored value. An equal value is not written again.
    if (m_defaults.string(kListModeKey) != mode)
        m_defaults.setString(kListModeKey, mode);
    const bool gallery = mode == QLatin1String("gallery");
    // The checked button of an exclusive group ignores setChecked(false), so it is the call with
    // true that moves the mark. Going from list to gallery, this line does nothing and the next
    // one checks the gallery and unchecks the list.
    m_listButton->setChecked(!gallery);
    m_galleryButton->setChecked(gallery);
    refreshContent();
}

bool TaskWorkspaceView::isGallery() const
{
    // Nothing stored, or any other text, counts as the list.
    return m_defaults.string(kListModeKey) == QLatin1String("gallery");
}

std::optional<QUuid> TaskWorkspaceView::inspectorTask() const
{
    // The id in m_state can outlive its task, so the task is looked up on each call. The id is not
    // cleared here: if the task turns up again, the next tasksChanged brings the panel back.
    if (m_state.inspectorTaskId && m_app.task(*m_state.inspectorTaskId))
        return m_state.inspectorTaskId;
    return std::nullopt;
}

void TaskWorkspaceView::refreshCounts()
{
    const QList<TaskStatusFilter>& filters = allTaskStatusFilters();
    for (int i = 0; i < filters.size(); ++i) {
        m_tabs->setCount(i, m_model->count(filters[i]));
    }
    refreshContent();
}

void TaskWorkspaceView::refreshContent()
{
    const int shown = m_model->rowCount();
    const int scoped = m_model->folderScopedCount();
    // The first number is the rows left after filtering, the second the model's count for the
    // folder, so an empty list can be told apart from an empty folder.
    m_footer->setText(QStringLiteral("显示 %1 · 本夹 %2").arg(shown).arg(scoped));
    m_closeSide->setVisible(m_state.inspectorTaskId.has_value());
    if (shown == 0) {
        // With 0 rows shown and 12 in the folder, the text is "此状态下没有任务", and the button appears
        // unless the "all" filter is already on. A search without matches under "all" therefore
        // shows the text alone, as changing the tab would not help.
        m_emptyText->setText(scoped == 0 ? QStringLiteral("暂无任务") : QStringLiteral("此状态下没有任务"));
        m_showAll->setVisible(scoped > 0 && m_model->statusFilter() != TaskStatusFilter::all);
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(isGallery() ? static_cast<QWidget*>(m_gallery) : m_list);
    }
}

void TaskWorkspaceView::refreshInspector()
{
    const std::optional<QUuid> shown = inspectorTask();
    // The panel is rebuilt only when the inspected task differs from the one it was built for.
    // Other task changes leave the widget, and whatever the user did in it, in place.
    if (shown != m_inspectorWidgetTask) {
        // Later, not now: the panel may be the sender of the signal that closed it.
        if (m_inspector) {
            m_inspector->hide();
            m_inspector->deleteLater();
        }
        m_inspector = nullptr;
        // Recorded even if the factory returns null, so a factory without a panel for this task is
        // not asked again at each task change.
        m_inspectorWidgetTask = shown;
        if (shown && m_hooks.inspectorFactory) {
            m_inspector = m_hooks.inspectorFactory(*shown, m_sidePlace);
            if (m_inspector)
                m_sidePlace->layout()->addWidget(m_inspector);
        }
    }
    m_sidePlace->setVisible(shown.has_value());
    refreshContent();
    // Emitted on every call, thus also after task changes that leave the same task inspected.
    // Listeners should read inspectorTask() and not assume that it changed.
    emit inspectorTaskChanged();
}

void TaskWorkspaceView::closeInspector()
{
    // The id has to go first, because refreshInspector() works out from it that no panel is
    // wanted.
    m_state.inspectorTaskId.reset();
    refreshInspector();
    m_list->viewport()->update();
    m_gallery->viewport()->update();
}

void TaskWorkspaceView::openSidePanel(const QUuid& taskId)
{
    // Every asset is selected when the panel opens for a task; a click on the task already shown
    // keeps what the user unticked (and its place in the "最近更新" order).
    if (m_state.inspectorTaskId == taskId && inspectorTask())
        return;
    // Set before the assets are selected: if that reports a task change, refreshInspector()
    // already sees the new id, and the call below then finds the panel built. An old id whose task
    // is gone also gets here and is replaced.
    m_state.inspectorTaskId = taskId;
    m_app.selectAllAssets(taskId, true);
    refreshInspector();
    m_list->viewport()->update();
    m_gallery->viewport()->update();
}

void TaskWorkspaceView::runAction(TaskRowText::Action action, const QUuid& taskId)
{
    using TaskRowText::Action;
    // The task may have gone since the row or menu was shown; the action is then dropped without a
    // message.
    const SyncTask* task = m_app.task(taskId);
    if (!task)
        return;
    switch (action) {
    case Action::preview:
        if (m_hooks.preview) {
            m_hooks.preview(*task);
        } else {
            MediaPreview::present(*task, this);
        }
        break;
    case Action::openDetail:
        emit detailRequested(taskId);
        break;
    case Action::openSidePanel:
        openSidePanel(taskId);
        break;
    case Action::pause:
        m_app.pauseTask(taskId);
        break;
    case Action::resume:
        m_app.resumeTask(taskId);
        break;
    case Action::cancel:
        m_app.cancelTask(taskId);
        break;
    case Action::forceReupload: {
        // A copy is passed on, so the argument stays valid even if the operation changes the
        // stored task that the pointer refers to.
        const SyncTask copy = *task;
        m_app.forceRetransmit(copy);
        break;
    }
    case Action::changeCover:
        changeCover(taskId);
        break;
    case Action::reveal:
        if (m_hooks.reveal) {
            m_hooks.reveal(task->localPath);
        } else {
            FileManagerReveal::reveal(task->localPath);
        }
        break;
    }
}

// Shared by the asset inspector and changeCover(), so both use the host's hooks. A hook the host
// left unset is passed on unset.
TaskFileHooks TaskWorkspaceView::fileHooks() const
{
    TaskFileHooks hooks;
    hooks.reveal = m_hooks.reveal;
    hooks.pickCoverImage = m_hooks.pickCoverImage;
    return hooks;
}

void TaskWorkspaceView::changeCover(const QUuid& taskId)
{
    // The model records the change on the task; a failure would otherwise leave no trace the user
    // sees, so it shows in the footer for a while.
    CoverChange::run(m_app, taskId, fileHooks(), this, this, [this, taskId](const std::optional<QString>& failure) {
        // Looked up again by id, because the task may be gone by the time the result arrives; the
        // name list is then empty. The names go along with the message so that the note can mask
        // them in privacy mode. Success shows nothing.
        const SyncTask* task = m_app.task(taskId);
        if (failure)
            m_note->flash(QStringLiteral("修改封面失败：") + *failure,
                          task ? PrivacyDisplay::namesOf(*task, m_app.folders()) : QStringList());
    });
}

std::optional<QString> TaskWorkspaceView::actionNote() const
{
    return m_note->shownText(*m_state.privacy);
}

} // namespace quillmer
