#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "ui/tasks/taskWorkspaceView.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QSplitter;
class QStackedWidget;

namespace quillmer {

class AccountPanel;
class AppModel;
class FolderSidebar;
class UploadTargetBar;
class WorkspaceHeader;

// The main window's content while signed in: the folder sidebar with the account panel beside
// the selected folder's workspace (the task list, or the local file browser), and the sheets the
// view opens over it. Each time it appears it selects the first folder when none is selected,
// refreshes the profile, wakes the engine, restarts the periodic refresh and checks that every
// folder can still be reached. It keeps view state only; every change goes through the model.
class MainSyncView : public QWidget {
    Q_OBJECT
public:
    // Ends the sheet it was given to.
    using CloseSheet = std::function<void()>;

    // The sheets and views other parts of the client build. Each factory makes the content of a
    // window-modal sheet (a QDialog is used as it is, any other widget is wrapped in one); the
    // content calls `close` when it is done. An unset hook hides or disables its control.
    struct Hooks {
        // The settings with a close button ("设置", the account row).
        std::function<QWidget*(QWidget* parent, CloseSheet close)> settingsSheet;
        // Adding a folder ("添加文件夹", the empty state); `added` with the id of a folder that
        // was really added selects it.
        std::function<QWidget*(QWidget* parent, std::function<void(const QUuid&)> added, CloseSheet close)>
            addFolderSheet;
        // A folder's target and series settings (the row menu's "编辑目标…").
        std::function<QWidget*(const QUuid& folderId, QWidget* parent, CloseSheet close)> editFolderSheet;
        // A task's detail (asked for by the task list).
        std::function<QWidget*(const QUuid& taskId, QWidget* parent, CloseSheet close)> taskDetailSheet;
        // The local file browser of a folder (none: no folder); it calls `switchToTasks` to hand
        // the user over to the task list. Unset: "本地文件" cannot be chosen.
        std::function<QWidget*(const std::optional<QUuid>& folderId, std::function<void()> switchToTasks,
                               QWidget* parent)>
            fileBrowser;
        // Handed to the task list.
        TaskWorkspaceView::Hooks workspace;
        // Asks before a folder with its tasks and upload records is removed and returns at once;
        // `answer` gets whether the user agreed. Unset: a window-modal message box owned by
        // `parent`, which answers nothing when `parent` goes first.
        std::function<void(const SyncFolder& folder, int taskCount, QWidget* parent, std::function<void(bool)> answer)>
            confirmRemoval;
    };

    enum class Sheet { none, settings, addFolder, editFolder, taskDetail };

    explicit MainSyncView(AppModel& app, Hooks hooks = {}, QWidget* parent = nullptr);
    ~MainSyncView() override;

    const std::optional<QUuid>& selectedFolderId() const { return m_selectedId; }
    // The selected folder while the model still has it.
    const SyncFolder* selectedFolder() const;
    void selectFolder(const std::optional<QUuid>& folderId);

    // File mode ("workspaceMode" = "files") while a file browser can be built.
    bool isFileMode() const;
    void setFileMode(bool files);

    // What each time the view appears does (see the class comment).
    void appear();
    // Clears access errors of folders that resolve again and marks those that do not; the file
    // system is asked off the GUI thread.
    void checkFolderAccess();
    // A folder's check came back: reachable or not, or none when its mount did not answer.
    void applyFolderAccess(const QUuid& id, std::optional<bool> reachable);
    // "扫描入队": scans the selected folder and shows the task list at once.
    void scanSelectedFolder();
    // Asks, and removes the folder once the user agreed; a removed selection moves to its
    // neighbour.
    void removeFolder(const QUuid& folderId);
    // The task list's "更换封面": the chosen image becomes the task's cover; a failure goes to
    // the model's error message.

    void openSettings();
    void openAddFolder();
    void openEditFolder(const QUuid& folderId);
    void openTaskDetail(const QUuid& taskId);
    Sheet openSheet() const { return m_sheetKind; }
    QDialog* sheet() const { return m_sheet; }
    const std::optional<QUuid>& editingFolder() const { return m_editingFolder; }
    const std::optional<QUuid>& detailTaskId() const { return m_detailTaskId; }

    FolderSidebar& sidebar() { return *m_sidebar; }
    AccountPanel& accountPanel() { return *m_account; }
    WorkspaceHeader& header() { return *m_header; }
    UploadTargetBar& targetBar() { return *m_targetBar; }
    TaskWorkspaceView& workspace() { return *m_workspace; }
    QWidget* fileBrowser() const { return m_browser; }
    QSplitter& splitter() { return *m_splitter; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void followFolders();
    void refreshHeader();
    void refreshDetail();
    void present(Sheet kind, QWidget* content);
    CloseSheet closer();
    void confirmRemoval(const SyncFolder& folder, std::function<void(bool)> answer);

    AppModel& m_app;
    Hooks m_hooks;
    std::optional<QUuid> m_selectedId;
    // Where the selection stood in the list, so a removed folder's neighbour can take its place.
    int m_selectedRow = -1;
    std::optional<QUuid> m_editingFolder;
    std::optional<QUuid> m_detailTaskId;
    Sheet m_sheetKind = Sheet::none;
    QPointer<QDialog> m_sheet;

    QSplitter* m_splitter = nullptr;
    FolderSidebar* m_sidebar = nullptr;
    AccountPanel* m_account = nullptr;
    WorkspaceHeader* m_header = nullptr;
    QStackedWidget* m_detail = nullptr;
    QWidget* m_taskPane = nullptr;
    UploadTargetBar* m_targetBar = nullptr;
    TaskWorkspaceView* m_workspace = nullptr;
    QWidget* m_filePane = nullptr;
    QPointer<QWidget> m_browser;
    std::optional<QUuid> m_browserFolder;
    bool m_appeared = false;
    // Folders whose check is under way.
    QSet<QUuid> m_checking;
};

} // namespace quillmer
