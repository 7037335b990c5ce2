/*
 * Builds a workspace over stored data for a test: taskWithFile writes files and makes tasks, then
 * start stores them, makes the model and shows the view over it.
 */
#include "workspaceFixture.h"

#include <QTest>

namespace quillmer::test {

WorkspaceFixture::WorkspaceFixture()
{
    folder = app.storeFolder(QStringLiteral("节目"));
    hooks.reveal = [](const QString&) {};
    hooks.preview = [](const SyncTask&) {};
}

WorkspaceFixture::~WorkspaceFixture()
{
    // The view goes first, while the model, hooks and loader it was built with still exist.
    view.reset();
}

SyncTask WorkspaceFixture::taskWithFile(const QString& name, SyncTaskStatus status)
{
    SyncTask t = makeTask(name, status, 1000, 0, 0, folder.id);
    t.localPath = app.writeFile(QStringLiteral("节目/") + name, 1000);
    return t;
}

TaskWorkspaceView& WorkspaceFixture::start(QList<SyncTask> tasks, std::optional<QUuid> folderId, QSize size)
{
    for (SyncTask& t : tasks) {
        // A null id means the test named no folder; others keep theirs.
        if (t.folderId.isNull())
            t.folderId = folder.id;
    }
    app.storeTasks(tasks);
    AppModel& model = app.makeModel();
    view = std::make_unique<TaskWorkspaceView>(model, app.defaults(), folderId, hooks, &loader);
    view->resize(size);
    view->show();
    (void)QTest::qWaitForWindowExposed(view.get());
    return *view;
}

} // namespace quillmer::test
