#pragma once

#include "model/syncFolder.h"
#include "ui/main/folderTargetSheet.h"

#include <QUuid>

namespace quillmer {

class PrivacyRedactedName;

// "编辑同步目标": changes the target and the short-drama series options of a folder that exists.
// The target the folder is bound to is preselected; saving writes the series options and
// rebinds the folder only to a target the user picked, after the sheet said that the folder's
// finished uploads will then be queued again.
class EditSyncFolderSheet : public FolderTargetSheet {
    Q_OBJECT
public:
    EditSyncFolderSheet(AppModel& app, const QUuid& folderId, QWidget* parent = nullptr);

    const QUuid& folderId() const { return m_folderId; }
    // The folder as the model holds it now; none once it was removed.
    std::optional<SyncFolder> folder() const;
    // Saving would rebind the folder (and queue its finished uploads again).
    bool savingRebinds() const;

protected:
    void applyLoaded(const QList<SyncTargetInfo>& unique) override;
    bool primaryEnabled() const override;
    void primaryClicked() override;
    std::optional<Notice> notice() const override;
    void changeEvent(QEvent* event) override;

private:
    void showFolder();

    QUuid m_folderId;
    // The key the load chose; a different key is the user's pick.
    std::optional<QString> m_loadedKey;
    bool m_saving = false;
    QWidget* m_folderBlock = nullptr;
    PrivacyRedactedName* m_folderName = nullptr;
    PrivacyRedactedName* m_folderPath = nullptr;
};

} // namespace quillmer
