/*
 * Keeps the ordered ids of the tasks that pass the folder, search and status settings, and reads
 * the tasks themselves from `AppModel` when asked. A changed setting or task list goes through
 * `rebuild`, which compares the new ids with the old ones and announces a layout change, a reset
 * or plain data changes. A change to a single task goes through `onTaskChanged`, which avoids the
 * rebuild while the task keeps its place. Both paths refresh the counts per status filter.
 */
#include "ui/tasks/taskListModel.h"

#include "app/appModel.h"
#include "base/text.h"
#include "ui/tasks/taskBrowser.h"
#include "ui/kit/taskRowText.h"

namespace quillmer {

TaskListModel::TaskListModel(AppModel& app, QObject* parent)
    : QAbstractListModel(parent)
    , m_app(app)
{
    connect(&app, &AppModel::tasksChanged, this, &TaskListModel::rebuild);
    connect(&app, &AppModel::taskChanged, this, &TaskListModel::onTaskChanged);
    rebuild();
}

void TaskListModel::setFolderId(const std::optional<QUuid>& folderId)
{
    if (m_folderId == folderId)
        return;
    m_folderId = folderId;
    rebuild();
}

void TaskListModel::setSearchText(const QString& textValue)
{
    // Compared after trimming, so typing a space after a word does not rebuild the list.
    const QString query = text::trimmed(textValue);
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void TaskListModel::setStatusFilter(TaskStatusFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

void TaskListModel::setSortKey(TaskSortKey key)
{
    if (m_sort == key)
        return;
    m_sort = key;
    rebuild();
}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    const SyncTask* task = index.isValid() ? taskAt(index.row()) : nullptr;
    if (!task)
        return {};
    switch (role) {
    case TaskIdRole:
        return task->id;
    case Qt::AccessibleTextRole:
        return QString(TaskRowText::statusLabel(*task) + QStringLiteral("，") + task->sizeProgressLabel());
    default:
        return {};
    }
}

const SyncTask* TaskListModel::taskAt(int row) const
{
    // The row can be valid while the result is still null: the app may have dropped the task
    // before this model was rebuilt. Callers have to check.
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    return m_app.task(m_ids[row]);
}

// Has to agree with what `TaskBrowser::filter` lets through, or `onTaskChanged` would keep or miss
// rows that a rebuild treats differently.
bool TaskListModel::isShown(const SyncTask& task) const
{
    if (m_folderId && task.folderId != *m_folderId)
        return false;
    if (!m_query.isEmpty() && !TaskBrowser::matchesSearch(task, m_query))
        return false;
    return matches(m_filter, task);
}

// Tasks that tie under the sort key are ordered by their place in the app's list, so two different
// tasks always have a definite order.
bool TaskListModel::before(const SyncTask& a, const SyncTask& b) const
{
    if (sortsBefore(m_sort, a, b))
        return true;
    if (sortsBefore(m_sort, b, a))
        return false;
    return m_modelOrder.value(a.id) < m_modelOrder.value(b.id);
}

void TaskListModel::rebuild()
{
    // Positions are refreshed on each rebuild, because `before` breaks ties with them and
    // `onTaskChanged` uses them to recognise new tasks.
    const QList<SyncTask>& all = m_app.tasks();
    m_modelOrder.clear();
    m_modelOrder.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        m_modelOrder.insert(all[i].id, i);
    const QList<SyncTask> shown = TaskBrowser::filter(all, m_folderId, m_query, m_filter, m_sort);
    QList<QUuid> ids;
    ids.reserve(shown.size());
    for (const SyncTask& t : shown)
        ids.append(t.id);
    ++m_rebuilds;
    if (ids != m_ids) {
        // Equal length and equal sets mean the same tasks in another order: [A, B, C] to [C, A, B]
        // is a layout change, while [A, B] to [A, C] is a reset.
        const bool sameRows = ids.size() == m_ids.size()
            && QSet<QUuid>(ids.begin(), ids.end()) == QSet<QUuid>(m_ids.begin(), m_ids.end());
        if (sameRows) {
            // A new order of the same tasks: the views keep their scroll place and current item.
            emit layoutAboutToBeChanged();
            const QModelIndexList before = persistentIndexList();
            m_ids = ids;
            m_rows.clear();
            for (int i = 0; i < m_ids.size(); ++i)
                m_rows.insert(m_ids[i], i);
            QModelIndexList after;
            for (const QModelIndex& old : before) {
                const int row = old.row() < 0 ? -1 : m_rows.value(old.data(TaskIdRole).toUuid(), -1);
                after.append(row < 0 ? QModelIndex() : index(row));
            }
            changePersistentIndexList(before, after);
            emit layoutChanged();
        } else {
            // Ids and the row lookup change together between the two calls, so views never read
            // one without the other.
            beginResetModel();
            m_ids = ids;
            m_rows.clear();
            for (int i = 0; i < m_ids.size(); ++i)
                m_rows.insert(m_ids[i], i);
            endResetModel();
        }
    } else if (!m_ids.isEmpty()) {
        // The ids are the same but the tasks' contents may differ, so all rows are announced. An
        // empty list is skipped because it has no first or last index.
        emit dataChanged(index(0), index(int(m_ids.size()) - 1));
    }
    recount();
}

// Counts cover the chosen folder and ignore the search text and the active filter. A task is
// counted under each filter it matches, so the counts need not add up to the total. The signal is
// sent only when a number changed.
void TaskListModel::recount()
{
    QHash<TaskStatusFilter, int> counts;
    int scoped = 0;
    for (const SyncTask& t : m_app.tasks()) {
        if (m_folderId && t.folderId != *m_folderId)
            continue;
        ++scoped;
        for (TaskStatusFilter f : allTaskStatusFilters()) {
            if (matches(f, t))
                ++counts[f];
        }
    }
    if (counts == m_counts && scoped == m_scopedCount)
        return;
    m_counts = counts;
    m_scopedCount = scoped;
    emit countsChanged();
}

void TaskListModel::onTaskChanged(const QUuid& id)
{
    const SyncTask* task = m_app.task(id);
    const int row = m_rows.value(id, -1);
    if (!task) {
        if (row >= 0)
            rebuild();
        return;
    }
    // A task that the last rebuild did not see has no position for breaking ties, so it needs a
    // full rebuild.
    if (!m_modelOrder.contains(id)) {
        rebuild();
        return;
    }
    if (row < 0) {
        if (isShown(*task)) {
            rebuild();
        } else {
            recount();
        }
        return;
    }
    // The row may stay if the task is still shown and still sorts between its neighbours. In [A,
    // B, C], a change to B needs A before B and B before C; if B now sorts after C, the list is
    // rebuilt.
    bool inPlace = isShown(*task);
    if (inPlace && row > 0) {
        const SyncTask* prev = taskAt(row - 1);
        inPlace = prev && before(*prev, *task);
    }
    if (inPlace && row + 1 < m_ids.size()) {
        const SyncTask* next = taskAt(row + 1);
        inPlace = next && before(*task, *next);
    }
    if (!inPlace) {
        rebuild();
        return;
    }
    ++m_rowRepaints;
    emit dataChanged(index(row), index(row));
    // Needed even when the row stays, since a new status can move the task from one filter's count
    // to another's.
    recount();
}

} // namespace quillmer
