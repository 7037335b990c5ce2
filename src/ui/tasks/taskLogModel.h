#pragma once

#include "model/taskLogEntry.h"

#include <QAbstractListModel>
#include <QList>

namespace quillmer {

// The log entries of one task, in the task's order, for the detail sheet's painted log list.
// Entries appended at the end (the engine's usual change) are inserted as rows, so the list keeps
// its place; any other change resets the list.
class TaskLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // `shown` holds the same entries as painted and read out (privacy mode masks file names in
    // them); copies take `entries`.
    void setEntries(const QList<TaskLogEntry>& entries, const QList<TaskLogEntry>& shown);
    void setEntries(const QList<TaskLogEntry>& entries) { setEntries(entries, entries); }
    const TaskLogEntry& entry(int row) const { return m_entries.at(row); }
    const TaskLogEntry& shownEntry(int row) const { return m_shown.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role is the entry as one line of text.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TaskLogEntry> m_entries;
    QList<TaskLogEntry> m_shown;
};

} // namespace quillmer
