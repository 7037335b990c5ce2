/*
 * Fills the main screen's hooks with factories that build each sheet or view on demand, under the
 * parent passed to them. The factories capture the model by reference, so it must outlive the
 * returned hooks. Where a built widget's signal is wired to a callback from the caller, the widget
 * itself is the connection's context, so the callback is dropped together with the widget.
 */
#include "shell/mainScreenHooks.h"

#include "app/appModel.h"
#include "shell/settingsWindow.h"
#include "ui/kit/privacySource.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/files/localMediaPreviewView.h"
#include "ui/main/addSyncFolderSheet.h"
#include "ui/main/editSyncFolderSheet.h"
#include "ui/tasks/taskDetailView.h"

namespace quillmer {

MainSyncView::Hooks mainScreenHooks(AppModel& model)
{
    MainSyncView::Hooks hooks;
    hooks.settingsSheet = [&model](QWidget* parent, MainSyncView::CloseSheet close) -> QWidget* {
        auto* settings = new SettingsWindow(model, true, parent);
        QObject::connect(settings, &SettingsWindow::closed, settings, close);
        return settings;
    };
    hooks.addFolderSheet = [&model](QWidget* parent, std::function<void(const QUuid&)> added,
                                    MainSyncView::CloseSheet) -> QWidget* {
        auto* sheet = new AddSyncFolderSheet(model, parent);
        // The callback is a by-value parameter, so each call of the factory brings its own copy
        // and moving it into the connection leaves the stored hook reusable.
        QObject::connect(sheet, &AddSyncFolderSheet::added, sheet, std::move(added));
        return sheet;
    };
    hooks.editFolderSheet = [&model](const QUuid& folderId, QWidget* parent, MainSyncView::CloseSheet) -> QWidget* {
        return new EditSyncFolderSheet(model, folderId, parent);
    };
    hooks.taskDetailSheet = [&model](const QUuid& taskId, QWidget* parent, MainSyncView::CloseSheet close) -> QWidget* {
        auto* detail = new TaskDetailView(model, taskId, parent);
        QObject::connect(detail, &TaskDetailView::closeRequested, detail, close);
        return detail;
    };
    hooks.fileBrowser = [&model](const std::optional<QUuid>& folderId, std::function<void()> switchToTasks,
                                 QWidget* parent) -> QWidget* {
        auto* browser = new LocalFileBrowserView(model, folderId, parent);
        LocalFileBrowserView::Hooks browserHooks;
        // The preview is opened with the browser as its widget, not the outer parent, which is why
        // the browser's pointer is captured here.
        browserHooks.consumerPreview = [&model, browser](const LocalFileEntry& entry, const SyncFolder& folder) {
            LocalMediaPreviewView::openSheet(model, entry, folder, browser);
        };
        browser->setHooks(std::move(browserHooks));
        QObject::connect(browser, &LocalFileBrowserView::switchToTasksRequested, browser, std::move(switchToTasks));
        return browser;
    };
    return hooks;
}

} // namespace quillmer
