/*
 * Keeps one task's log entries as a flat list and tells its views as little as possible about each
 * new version.
 */
#include "ui/tasks/taskLogModel.h"

#include "ui/tasks/taskLogText.h"

#include <algorithm>

namespace quillmer {

// With 3 old entries leading a list of 5, rows 3 to 4 are inserted. An empty list counts as such a
// beginning too.
void TaskLogModel::setEntries(const QList<TaskLogEntry>& entries)
{
    if (entries == m_entries)
        return;
    const qsizetype old = m_entries.size();
    if (entries.size() > old && std::equal(m_entries.cbegin(), m_entries.cend(), entries.cbegin())) {
        beginInsertRows({}, int(old), int(entries.size() - 1));
        m_entries = entries;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int TaskLogModel::rowCount(const QModelIndex& parent) const
{
    // Entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TaskLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return TaskLogText::plainLine(m_entries.at(index.row()));
    return {};
}

} // namespace quillmer
