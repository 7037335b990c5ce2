#pragma once

#include "ui/tasks/taskSortKey.h"
#include "ui/tasks/taskStatusFilter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace quillmer {

class AppModel;
struct SyncTask;

// The tasks the workspace shows, as one list model for the list and the gallery. It holds ids
// only and looks each task up in the application model when asked, so progress shows at once.
// A task that changes in place repaints its row alone unless it leaves the filter or its place in
// the order; tasks added or removed rebuild the list.
class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TaskIdRole = Qt::UserRole + 1 };

    explicit TaskListModel(AppModel& app, QObject* parent = nullptr);

    void setFolderId(const std::optional<QUuid>& folderId);
    void setSearchText(const QString& text);
    void setStatusFilter(TaskStatusFilter filter);
    void setSortKey(TaskSortKey key);
    const std::optional<QUuid>& folderId() const { return m_folderId; }
    TaskStatusFilter statusFilter() const { return m_filter; }
    TaskSortKey sortKey() const { return m_sort; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The task of a row, looked up in the model; none when it is gone.
    const SyncTask* taskAt(int row) const;
    QUuid idAt(int row) const { return m_ids.value(row); }
    int rowOf(const QUuid& id) const { return m_rows.value(id, -1); }
    // The folder's tasks (all folders without one), whatever the search and the tab.
    int folderScopedCount() const { return m_scopedCount; }
    // How many of the folder's tasks a tab holds, whatever the search and the selected tab.
    int count(TaskStatusFilter filter) const { return m_counts.value(filter); }
    // How often a single task's change ended in one repainted row, and in a rebuilt list.
    int rowRepaints() const { return m_rowRepaints; }
    int rebuilds() const { return m_rebuilds; }

signals:
    // The tab counts or the folder's task count changed.
    void countsChanged();

private:
    void rebuild();
    void recount();
    void onTaskChanged(const QUuid& id);
    bool isShown(const SyncTask& task) const;
    // Whether a comes strictly before b: the sort key, ties by the application model's order.
    bool before(const SyncTask& a, const SyncTask& b) const;

    AppModel& m_app;
    std::optional<QUuid> m_folderId;
    QString m_query;
    TaskStatusFilter m_filter = TaskStatusFilter::all;
    TaskSortKey m_sort = TaskSortKey::updatedDesc;
    QList<QUuid> m_ids;
    QHash<QUuid, int> m_rows;
    // Each task's place in the application model's list, for ties.
    QHash<QUuid, int> m_modelOrder;
    QHash<TaskStatusFilter, int> m_counts;
    int m_scopedCount = 0;
    int m_rowRepaints = 0;
    int m_rebuilds = 0;
};

} // namespace quillmer
