#pragma once

#include "ui/files/localFileTreeRow.h"

#include <QAbstractListModel>
#include <QMetaType>

namespace quillmer {

class FileBrowserState;

// The rows of the browser's tree (the shown directory flattened with its expanded levels),
// rebuilt whenever the state's content changes. Upload states are read when a row is painted.
class FileTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, PathRole };

    explicit FileTreeModel(FileBrowserState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QList<LocalFileTreeRow>& rows() const { return m_rows; }
    int rowOf(const QString& path) const;
    void rebuild();
    // Repaints every row (upload states and the selection changed).
    void refreshRows();

private:
    FileBrowserState& m_state;
    QList<LocalFileTreeRow> m_rows;
};

} // namespace quillmer

Q_DECLARE_METATYPE(quillmer::LocalFileTreeRow)
