#pragma once

#include "app/appFixture.h"
#include "taskFactory.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/tasks/taskWorkspaceView.h"

#include <memory>

namespace quillmer::test {

// A model over stored folders and tasks, and a workspace over it, shown offscreen.
class WorkspaceFixture {
public:
    WorkspaceFixture();
    ~WorkspaceFixture();

    // Stores the tasks (in the folder unless they name another), starts the model and the view.
    TaskWorkspaceView& start(QList<SyncTask> tasks, std::optional<QUuid> folderId = std::nullopt,
                             QSize size = QSize(900, 640));
    // A task in the fixture's folder with a real (small) video file behind it.
    SyncTask taskWithFile(const QString& name, SyncTaskStatus status = SyncTaskStatus::waiting);

    AppFixture app;
    SyncFolder folder;
    // The view's hooks; files are neither revealed nor opened unless a test says otherwise.
    TaskWorkspaceView::Hooks hooks;
    MediaThumbnailLoader loader;
    std::unique_ptr<TaskWorkspaceView> view;
};

} // namespace quillmer::test
