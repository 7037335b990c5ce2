#include "ui/tasks/taskLogModel.h"

#include "ui/tasks/taskLogText.h"

#include <algorithm>

namespace quillmer {

void TaskLogModel::setEntries(const QList<TaskLogEntry>& entries, const QList<TaskLogEntry>& shown)
{
    Q_ASSERT(entries.size() == shown.size());
    if (entries == m_entries && shown == m_shown)
        return;
    const qsizetype old = m_entries.size();
    const auto extends = [old](const QList<TaskLogEntry>& now, const QList<TaskLogEntry>& before) {
        return now.size() > old && std::equal(before.cbegin(), before.cend(), now.cbegin());
    };
    if (extends(entries, m_entries) && extends(shown, m_shown)) {
        beginInsertRows({}, int(old), int(entries.size() - 1));
        m_entries = entries;
        m_shown = shown;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_entries = entries;
    m_shown = shown;
    endResetModel();
}

int TaskLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TaskLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return TaskLogText::plainLine(m_shown.at(index.row()));
    return {};
}

} // namespace quillmer
