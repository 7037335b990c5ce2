/*
 * Presents the state's tree rows to Qt views as a flat list, keeping its own copy in m_rows. Each
 * contentChanged leads to rebuild, which resets the model only if the rows differ; data and rowOf
 * then read that copy. refreshRows announces a new layout without fetching rows again.
 */
#include "ui/files/fileTreeModel.h"

#include "ui/kit/privacyPaint.h"
#include "ui/files/fileBrowserState.h"

namespace quillmer {

FileTreeModel::FileTreeModel(FileBrowserState& state, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
{
    connect(&state, &FileBrowserState::contentChanged, this, &FileTreeModel::rebuild);
    rebuild();
}

int FileTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LocalFileTreeRow& row = m_rows[index.row()];
    switch (role) {
    case RowRole:
        return QVariant::fromValue(row);
    case PathRole:
        return row.entry.path;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return PrivacyPaint::entryName(m_state.privacy(), row.entry.name, row.entry.isDirectory).text;
    default:
        break;
    }
    return {};
}

// Linear search by exact path. Gives -1 for a path that is not among the rows, so test the result
// before indexing with it.
int FileTreeModel::rowOf(const QString& path) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].entry.path == path)
            return i;
    }
    return -1;
}

void FileTreeModel::rebuild()
{
    QList<LocalFileTreeRow> rows = m_state.treeRows();
    // Equal rows return without a reset, which would cost views their current index.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void FileTreeModel::refreshRows()
{
    if (m_rows.isEmpty())
        return;
    // Heights follow the task cells, which may have grown a line.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

} // namespace quillmer
