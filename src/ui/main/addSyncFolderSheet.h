#pragma once

#include "ui/main/folderChooser.h"
#include "ui/main/folderTargetSheet.h"

#include <QUuid>

#include <QCoroTask>

namespace quillmer {

// "添加同步文件夹": the user picks one of the administrator's targets (the default one is
// preselected), sets the short-drama series options and chooses a local folder, which the model
// adds bound to that target and scans. `added` names the new folder once the model has looked
// at the path (off the window's thread; the button is off meanwhile); a folder the model could
// not add (it cannot be read: the model's error message says so) is never reported.
class AddSyncFolderSheet : public FolderTargetSheet {
    Q_OBJECT
public:
    AddSyncFolderSheet(AppModel& app, QWidget* parent = nullptr);

    // Replaces the desktop's folder chooser (tests give a double).
    void setFolderChooser(FolderChooser chooser);

    // "将同步到 <name> · <incoming path> · <category label>", with " · 短剧合集" for a series.
    static QString panelMessage(const SyncTargetInfo& target, bool isDramaSeries);

signals:
    void added(const QUuid& folderId);

protected:
    void applyLoaded(const QList<SyncTargetInfo>& unique) override;
    bool primaryEnabled() const override;
    void primaryClicked() override;
    std::optional<Notice> notice() const override;

private:
    QCoro::Task<> addChosen(QString path, SyncTargetInfo target, bool isDramaSeries);

    FolderChooser m_chooser = chooseFolderWithDialog;
    // The model is looking at the chosen path.
    bool m_adding = false;
};

} // namespace quillmer
