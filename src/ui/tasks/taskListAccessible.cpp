/*
 * Builds the tree that screen readers walk over the painted tasks: the view at the top, one item
 * per task below it, and one button per active part below that. Nodes are made on first request
 * and cached by task id or action, not by position, so they survive sorting and filtering. Each
 * node looks up its current row when asked, and reports itself invalid once its task or action is
 * gone. A press on a button goes through the view's `runAction`, which emits the same signal as a
 * mouse click. Each parent releases its children in its destructor.
 */
#include "ui/tasks/taskListAccessible.h"

#include "model/syncTask.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/taskViewState.h"

#include <QItemSelectionModel>
#include <QMap>
#include <QWindow>

namespace quillmer {

using TaskRowText::Action;

namespace {

// Hands an interface to QAccessible's cache for deletion (registering it first if nobody asked
// for its id yet), so no id outlives it.
void release(QAccessibleInterface* iface)
{
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QRect onScreen(const TaskItemView& view, const QRect& inViewport)
{
    // An empty rectangle means the part is not there, and it has to stay empty; mapping its corner
    // would give it a screen position.
    if (inViewport.isNull())
        return {};
    return QRect(view.viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

} // namespace

// One painted part of a row or card that runs an action.
class TaskPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `item` is the row that creates and releases this part, so the raw pointer stays valid for as
    // long as the part lives.
    TaskPartAccessible(TaskItemView* view, const QUuid& taskId, Action action, QAccessibleInterface* item)
        : m_view(view)
        , m_taskId(taskId)
        , m_action(action)
        , m_item(item)
    {
    }

    // Valid while the task still has a row and still offers this action. With the view gone or the
    // task filtered out, the row is -1 and the action list is empty.
    bool isValid() const override { return m_view && m_view->actionsAt(row()).contains(m_action); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_item; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? TaskRowText::hoverTitle(m_action) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_view ? onScreen(*m_view, m_view->actionRect(row(), m_action)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is a second base class, so its address can differ
        // from `this`, and a `void*` carries no type to correct it later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Checked again at the moment of the press, since the task may have stopped offering the
        // action after the screen reader fetched this button.
        if (name == pressAction() && isValid())
            m_view->runAction(m_action, m_taskId);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    int row() const { return m_view ? m_view->listModel().rowOf(m_taskId) : -1; }

    // A guarded pointer, because assistive technology may still hold the node when the view is
    // destroyed; methods then answer with empty values.
    QPointer<TaskItemView> m_view;
    QUuid m_taskId;
    Action m_action;
    QAccessibleInterface* m_item;
};

// One task's row or card.
class TaskRowAccessible : public QAccessibleInterface {
public:
    TaskRowAccessible(TaskItemView* view, const QUuid& taskId, QAccessibleInterface* list)
        : m_view(view)
        , m_taskId(taskId)
        , m_list(list)
    {
    }
    ~TaskRowAccessible() override
    {
        // The parts have no QObject behind them, so Qt cannot drop them along with one; they have
        // to be released here.
        for (TaskPartAccessible* part : std::as_const(m_parts))
            release(part);
    }

    const QUuid& taskId() const { return m_taskId; }

    bool isValid() const override { return row() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_list; }
    int childCount() const override { return int(actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<Action> list = actions();
        if (index < 0 || index >= list.size())
            return nullptr;
        // The reference points into the map, so the new part is stored by the assignment, and
        // later calls return the same object for the same action.
        TaskPartAccessible*& part = m_parts[list[index]];
        if (!part)
            part = new TaskPartAccessible(m_view, m_taskId, list[index], const_cast<TaskRowAccessible*>(this));
        return part;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
            // A cached part whose action is no longer offered gives -1 here, because `indexOf`
            // does not find it.
            if (it.value() == child)
                return int(actions().indexOf(it.key()));
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The first match wins, which matters in the gallery: the preview part comes before the
        // part that covers the whole card, so a point on the thumbnail finds the preview.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* part = child(i);
            if (part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // `row()` is -1 for a task that is not shown, and `taskAt` then gives null, so a stale
        // item has empty text.
        const SyncTask* task = m_view ? m_view->listModel().taskAt(row()) : nullptr;
        if (!task)
            return {};
        if (t == QAccessible::Name)
            return PrivacyPaint::name(*m_view->viewState().privacy, task->fileName).text;
        if (t == QAccessible::Description) {
            // Uses the model's accessible text, the status followed by the size progress.
            return m_view->listModel().data(m_view->listModel().index(row()), Qt::AccessibleTextRole).toString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return m_view && isValid() ? onScreen(*m_view, m_view->visualRect(m_view->listModel().index(row()))) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Returns early because the flags below need a valid index.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QModelIndex index = m_view->listModel().index(row());
        s.selectable = true;
        s.focusable = true;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        // Scrolled-out rows stay in the tree and are marked offscreen, so a screen reader can
        // still reach them.
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        return s;
    }

private:
    int row() const { return m_view ? m_view->listModel().rowOf(m_taskId) : -1; }
    QList<Action> actions() const { return m_view ? m_view->actionsAt(row()) : QList<Action>(); }

    QPointer<TaskItemView> m_view;
    QUuid m_taskId;
    QAccessibleInterface* m_list;
    // Made when first asked for; an action the task no longer offers leaves an invalid part.
    mutable QMap<Action, TaskPartAccessible*> m_parts;
};

TaskListAccessible::TaskListAccessible(TaskItemView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

TaskListAccessible::~TaskListAccessible()
{
    for (TaskRowAccessible* row : std::as_const(m_rows))
        release(row);
}

// Qt offers the class names of an object one by one, from its own class up to its bases. Null for
// other names lets the search go on to other factories.
QAccessibleInterface* TaskListAccessible::factory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TaskItemView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<TaskItemView*>(object))
            return new TaskListAccessible(view);
    }
    return nullptr;
}

TaskItemView* TaskListAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but a `TaskItemView`.
    return static_cast<TaskItemView*>(widget());
}

int TaskListAccessible::childCount() const
{
    return view()->listModel().rowCount();
}

QAccessibleInterface* TaskListAccessible::child(int index) const
{
    // A null id means there is no such row, and so no child.
    const QUuid id = view()->listModel().idAt(index);
    if (id.isNull())
        return nullptr;
    // Keyed by task, so a task keeps its item when it moves to another row, or when a filter hides
    // it and later shows it again.
    TaskRowAccessible*& row = m_rows[id];
    if (!row)
        row = new TaskRowAccessible(view(), id, const_cast<TaskListAccessible*>(this));
    return row;
}

int TaskListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Searches the cached items by address, then asks the model for the row, because the item's
    // place may have changed since it was made.
    for (TaskRowAccessible* row : std::as_const(m_rows)) {
        if (row == child)
            return view()->listModel().rowOf(row->taskId());
    }
    return -1;
}

QAccessibleInterface* TaskListAccessible::childAt(int x, int y) const
{
    // Assistive technology passes screen coordinates, while `indexAt` expects viewport ones.
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* TaskListAccessible::focusChild() const
{
    const QModelIndex index = view()->currentIndex();
    return view()->hasFocus() && index.isValid() ? child(index.row()) : nullptr;
}

} // namespace quillmer
