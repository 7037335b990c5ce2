#pragma once

#include "model/folderHealthSummary.h"
#include "model/syncFolder.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

namespace quillmer {

class AppModel;

// The sync folders of the sidebar, in the model's order, each with its health summary. The
// summaries are kept here and recomputed when the tasks change; a task that changes in place
// recomputes only its own folder's row, so an upload repaints one row per update. In privacy mode
// (read from the settings, followed when they change) the folders' names and paths are masked.
class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FolderIdRole = Qt::UserRole + 1 };

    explicit FolderListModel(AppModel& app, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const SyncFolder& folder(int row) const { return m_folders.at(row); }
    const FolderHealthSummary& summary(int row) const { return m_summaries.at(row); }
    // The row of the folder with the id, or -1.
    int rowOf(const QUuid& folderId) const;

    // The row's name, path and alert as shown (masked in privacy mode, through `PrivacyPaint`,
    // unless `pointed`: the pointer rests on the row).
    QString shownName(int row, bool pointed = false) const;
    QString shownPath(const QString& path, bool pointed = false) const;
    std::optional<QString> shownAlert(int row) const;

private:
    void reload();
    void recountAll();
    void onTaskChanged(const QUuid& taskId);

    AppModel& m_app;
    QList<SyncFolder> m_folders;
    QList<FolderHealthSummary> m_summaries;
};

} // namespace quillmer
