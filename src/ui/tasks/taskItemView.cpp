/*
 * Runs the workspace's task list or gallery: it turns mouse, keyboard and menu input on painted
 * rows and cards into an action plus a task id, sent through `actionTriggered`. A pointer position
 * goes through `indexAt` to a row, then through `hitAction`, which rebuilds the row or card layout
 * to find the painted part under it. The hovered task sits in the shared `TaskViewState`, so hit
 * tests, tooltips and painting work from the same value. `actionsAt` and `actionRect` describe the
 * same parts without a pointer, for callers such as the accessibility items. In the gallery,
 * resizing recomputes the grid cell.
 */
#include "ui/tasks/taskItemView.h"

#include "app/appModel.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/taskViewState.h"
#include "ui/kit/typeScale.h"
#include "ui/tasks/taskCardDelegate.h"
#include "ui/tasks/taskListAccessible.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskRowDelegate.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <utility>

namespace quillmer {

using TaskRowText::Action;

// The model and the state are held by reference and have to outlive the view. One delegate is
// created, the one for the mode; the other pointer stays null, so code that uses a delegate has to
// check the mode first.
TaskItemView::TaskItemView(Mode mode, TaskListModel& model, TaskViewState& state, QWidget* parent)
    : QListView(parent)
    , m_mode(mode)
    , m_model(model)
    , m_state(state)
    , m_hover(new PrivacyHover(this))
{
    // Screen readers get the painted rows and their buttons through an interface of ours.
    QAccessible::installFactory(&TaskListAccessible::factory);
    setModel(&model);
    setMouseTracking(true);
    // Qt may then measure one item and apply its size to all, which holds because rows share one
    // fixed height and cards one cell size.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Double clicks and keys run task actions here, so none of them may open an item editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(24);
    if (mode == Mode::list) {
        setObjectName(QStringLiteral("taskList"));
        setAccessibleName(QStringLiteral("任务列表"));
        // The delegate gets the same state and hover objects that hit tests and tooltips read, so
        // both work from one hovered task and one reveal.
        m_rowDelegate = new TaskRowDelegate(state, *m_hover, this);
        setItemDelegate(m_rowDelegate);
    } else {
        setObjectName(QStringLiteral("taskGallery"));
        setAccessibleName(QStringLiteral("任务图墙"));
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        // Static movement keeps the user from dragging cards out of their grid places.
        setMovement(QListView::Static);
        setSpacing(0);
        setViewportMargins(10, 10, 10, 10);
        m_cardDelegate = new TaskCardDelegate(state, *m_hover, this);
        setItemDelegate(m_cardDelegate);
    }
    // The hover helper works with string keys: the task's id as text, or an empty string where
    // there is no task. The handlers below turn the key back into an id.
    m_hover->follow(*this, [this](const QPoint& pos) {
        const QUuid id = taskIdAt(pos);
        return id.isNull() ? QString() : id.toString();
    });
    connect(m_hover, &PrivacyHover::changed, this, [this](const QString& key) { repaintTask(QUuid::fromString(key)); });
    // The list shows the hovered row's buttons; the gallery has no hovered card.
    if (mode == Mode::list) {
        connect(m_hover, &PrivacyHover::pointedChanged, this, [this](const QString& key) {
            setHovered(key.isEmpty() ? std::nullopt : std::optional(QUuid::fromString(key)));
        });
    }
    m_singleClick.setSingleShot(true);
    // The timer remembers a task id instead of a row, since rows can move or vanish while it runs.
    // The id is cleared after firing, and a null one emits nothing.
    connect(&m_singleClick, &QTimer::timeout, this, [this] {
        if (!m_pendingClickTask.isNull())
            emit actionTriggered(Action::openSidePanel, m_pendingClickTask);
        m_pendingClickTask = QUuid();
    });
}

QUuid TaskItemView::taskIdAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? m_model.idAt(index.row()) : QUuid();
}

QRect TaskItemView::fileCountButton(const TaskRowLayout& row, const SyncTask& task) const
{
    // As wide as its text: the rest of the line is no button.
    const int width = QFontMetrics(TypeScale::caption(font())).horizontalAdvance(TaskRowText::fileCountText(task));
    return QRect(row.fileCount.topLeft(), QSize(width, row.fileCount.height()));
}

// Parts are tested in a fixed order, the thumbnail first, then the hover buttons, then the file
// count, so the earlier one wins where two overlap. Empty means the point is on the row or card
// but on no active part, or that the row has no task.
std::optional<Action> TaskItemView::hitAction(const QModelIndex& index, const QPoint& pos) const
{
    const SyncTask* task = m_model.taskAt(index.row());
    if (!task)
        return std::nullopt;
    const QRect rect = visualRect(index);
    if (m_mode == Mode::list) {
        // The layout has to be built with the row's real hover state, because a click may only hit
        // buttons that are painted at that moment.
        const TaskRowLayout l = TaskRowLayout::of(rect, font(), *task, m_state.hoveredTaskId == task->id);
        if (l.thumbnail.contains(pos))
            return Action::preview;
        for (const auto& [action, r] : l.hoverButtons) {
            if (r.contains(pos))
                return action;
        }
        if (fileCountButton(l, *task).contains(pos)) {
            return Action::openSidePanel;
        }
        return std::nullopt;
    }
    const TaskCardLayout l = TaskCardLayout::of(rect, font());
    if (l.thumbnail.contains(pos))
        return Action::preview;
    return std::nullopt;
}

// The accessibility items use this list as their children, so its order is their child order. A
// row without a task, including row -1, gives an empty list.
QList<Action> TaskItemView::actionsAt(int row) const
{
    const SyncTask* task = m_model.taskAt(row);
    if (!task)
        return {};
    if (m_mode == Mode::gallery)
        return {Action::preview, Action::openSidePanel};
    QList<Action> actions = TaskRowText::hoverActions(*task);
    actions.append(Action::openSidePanel);
    return actions;
}

QRect TaskItemView::actionRect(int row, Action action) const
{
    const SyncTask* task = m_model.taskAt(row);
    if (!task)
        return {};
    const QRect rect = visualRect(m_model.index(row));
    if (m_mode == Mode::gallery) {
        const TaskCardLayout card = TaskCardLayout::of(rect, font());
        // With the mouse, the card outside its thumbnail is no hit in `hitAction`; it opens the
        // side panel through the delayed single click instead.
        if (action == Action::openSidePanel)
            return card.card;
        return action == Action::preview ? card.thumbnail : QRect();
    }
    // Where the hover buttons sit when the row is hovered.
    const TaskRowLayout l = TaskRowLayout::of(rect, font(), *task, true);
    if (action == Action::openSidePanel)
        return fileCountButton(l, *task);
    for (const auto& [a, r] : l.hoverButtons) {
        if (a == action)
            return r;
    }
    return {};
}

// The first match wins: a hover button, the file count, a name or path with a tooltip of its own,
// the thumbnail, and last the badge area. An empty string means no tooltip.
QString TaskItemView::toolTipAt(const QModelIndex& index, const QPoint& pos) const
{
    const SyncTask* task = m_model.taskAt(index.row());
    if (!task)
        return {};
    const QRect rect = visualRect(index);
    QRect thumb, badgeArea;
    // In privacy mode the real name of a masked one is its tooltip: pointing at it is how the user
    // asks to see it.
    // The name or path the pointer rests on, and what the painter showed for it.
    std::optional<PrivacyShown> pointed;
    if (m_mode == Mode::list) {
        const TaskRowLayout l = TaskRowLayout::of(rect, font(), *task, m_state.hoveredTaskId == task->id);
        for (const auto& [action, r] : l.hoverButtons) {
            if (r.contains(pos))
                return TaskRowText::hoverTitle(action);
        }
        if (fileCountButton(l, *task).contains(pos)) {
            return QStringLiteral("查看本任务全部文件，可勾选后上传");
        }
        thumb = l.thumbnail;
        badgeArea = l.nameLine;
        // The name's area is worked out with the reveal state, so the test uses the same inputs as
        // the name now shown, masked or real.
        const bool revealed = m_hover->pointed() == task->id.toString();
        if (l.name(font(), *task, *m_state.privacy, revealed).second.contains(pos) || l.videoLine.contains(pos))
            pointed = PrivacyPaint::name(*m_state.privacy, task->fileName);
        else if (task->hasCover() && l.coverLine.contains(pos))
            pointed = PrivacyPaint::name(*m_state.privacy, task->coverFileName.value_or(QString()));
        else if (l.fileCount.contains(pos) && m_state.app)
            pointed = PrivacyPaint::folderPath(
                *m_state.privacy, TaskRowText::relativePathHint(*task, m_state.app->folders()).value_or(QString()));
    } else {
        const TaskCardLayout l = TaskCardLayout::of(rect, font());
        thumb = l.thumbnail;
        badgeArea = l.badge;
        if (l.name.contains(pos))
            pointed = PrivacyPaint::name(*m_state.privacy, task->fileName);
        else if (l.coverLine.contains(pos))
            pointed = PrivacyPaint::name(*m_state.privacy, task->coverFileName.value_or(QString()));
    }
    // A name without a tooltip of its own falls through on purpose: in the list the badge area is
    // the whole name line, so the transport detail can still show there.
    if (pointed && !pointed->toolTip.isEmpty())
        return pointed->toolTip;
    if (thumb.contains(pos))
        return m_state.privacyOn() ? PrivacyThumbPlaceholder::toolTipText(true) : QStringLiteral("点击预览");
    if (badgeArea.contains(pos))
        return task->transportDetailLabel();
    return {};
}

// Schedules a paint of one task's area. A task that is not in the model at present is skipped,
// which covers a hovered task that was just filtered out.
void TaskItemView::repaintTask(const QUuid& id)
{
    const int row = m_model.rowOf(id);
    if (row >= 0)
        viewport()->update(visualRect(m_model.index(row)));
}

void TaskItemView::setHovered(const std::optional<QUuid>& id)
{
    if (m_state.hoveredTaskId == id)
        return;
    // The shared state changes before either repaint is requested, so the old row is painted
    // without its buttons and the new one with them.
    const std::optional<QUuid> old = std::exchange(m_state.hoveredTaskId, id);
    if (old)
        repaintTask(*old);
    if (id)
        repaintTask(*id);
    emit hoverChanged();
}

void TaskItemView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    const QModelIndex index = indexAt(m_pressPos);
    // Recorded before the base class handles the press. The release checks it, so a drag that
    // starts on plain row area and ends on a button does not run that button.
    m_pressOnAction = event->button() == Qt::LeftButton && index.isValid() && hitAction(index, m_pressPos);
    QListView::mousePressEvent(event);
}

void TaskItemView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Press and release have to fall on the same item; a drag from one row to another counts as no
    // click.
    if (!index.isValid() || index != indexAt(m_pressPos))
        return;
    const QUuid id = m_model.idAt(index.row());
    if (const auto action = hitAction(index, pos); action && m_pressOnAction) {
        emit actionTriggered(*action, id);
        return;
    }
    if (m_mode == Mode::gallery) {
        m_pendingClickTask = id;
        m_singleClick.start(QApplication::doubleClickInterval());
    }
}

void TaskItemView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        m_singleClick.stop();
        m_pendingClickTask = QUuid();
        // A double click on an active part, such as the thumbnail, does not open the detail view;
        // it is left to the base class.
        if (!hitAction(index, event->position().toPoint())) {
            emit actionTriggered(Action::openDetail, m_model.idAt(index.row()));
            return;
        }
    }
    QListView::mouseDoubleClickEvent(event);
}

// Returns null when the state has no app or the app does not know the task. The menu belongs to
// `parent`, and the caller decides when to show and delete it.
QMenu* TaskItemView::buildContextMenu(const QUuid& taskId, QWidget* parent)
{
    const SyncTask* task = m_state.app ? m_state.app->task(taskId) : nullptr;
    if (!task)
        return nullptr;
    auto* menu = new QMenu(parent);
    for (const std::optional<Action>& item : TaskRowText::contextMenu(*task)) {
        if (!item) {
            menu->addSeparator();
            continue;
        }
        const Action action = *item;
        QAction* a = menu->addAction(TaskRowText::menuTitle(action));
        // The entry captures the id, not the task pointer, because the task may change or
        // disappear while the menu is open.
        connect(a, &QAction::triggered, this, [this, action, taskId] { emit actionTriggered(action, taskId); });
    }
    return menu;
}

void TaskItemView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index = indexAt(event->pos());
    QPoint at = event->globalPos();
    // The menu key has no meaningful pointer position, so the menu belongs to the current item and
    // opens at its centre.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        at = viewport()->mapToGlobal(visualRect(index).center());
    }
    if (!index.isValid())
        return;
    QMenu* menu = buildContextMenu(m_model.idAt(index.row()), this);
    if (!menu)
        return;
    // `popup` returns at once, so the menu has to delete itself; otherwise each one opened would
    // stay a child of the view until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

// Enter opens the detail view, Space the preview and Shift+Space the side panel, for the current
// item. These keys return without reaching the base class; other keys, or no current item, go on
// to Qt's navigation.
void TaskItemView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        const QUuid id = m_model.idAt(index.row());
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit actionTriggered(Action::openDetail, id);
            return;
        case Qt::Key_Space:
            emit actionTriggered(event->modifiers() & Qt::ShiftModifier ? Action::openSidePanel : Action::preview, id);
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

bool TaskItemView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? toolTipAt(index, help->pos()) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        // Returning true ends the event here, so Qt does not also ask the delegate for a tooltip.
        return true;
    }
    return QListView::viewportEvent(event);
}

void TaskItemView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // QListView lays the whole list out again and repaints the viewport on every change of data
    // in list mode, in case a row changed its height. Rows here all have one fixed height, so a
    // change repaints its own rows only; under a running upload that is a change per chunk.
    if (m_mode == Mode::list) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void TaskItemView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateGrid();
}

// Picks as many columns of at least 148 as fit, then shares out the width. With `avail` 688, (688
// + 12) / 160 gives 4 columns, and (688 - 36) / 4 gives cards 163 wide. With `avail` 300 there is
// 1 column, and its card is capped at 200. The lower bounds keep one column of 148 in a very
// narrow viewport.
void TaskItemView::updateGrid()
{
    if (m_mode != Mode::gallery)
        return;
    // Columns between 148 and 200 wide, 12 apart, 16 from the edges (10 margin + half a gap).
    const int inset = TaskCardLayout::cellInset;
    const int avail = std::max(148, viewport()->width() - 2 * inset);
    const int columns = std::max(1, (avail + 12) / (148 + 12));
    const int cardWidth = std::min(200, (avail - 12 * (columns - 1)) / columns);
    const QSize cell(cardWidth + 2 * inset, TaskCardLayout::cardHeight(cardWidth, font()) + 2 * inset);
    // Setting the grid lays all items out again, so an unchanged cell stops here.
    if (gridSize() == cell)
        return;
    // The delegate learns the size first, so the layout started by the new grid already finds
    // matching item sizes.
    m_cardDelegate->setCellSize(cell);
    setGridSize(cell);
}

} // namespace quillmer
