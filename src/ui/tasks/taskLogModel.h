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

    // The entries as the sheet shows them (privacy mode has masked the names in them); what is
    // painted, read out and copied.
    void setEntries(const QList<TaskLogEntry>& entries);
    const TaskLogEntry& entry(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    // The display role is the entry as one line of text.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<TaskLogEntry> m_entries;
};

} // namespace quillmer
