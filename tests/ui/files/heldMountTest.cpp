// The browser's actions on a sync folder whose mount stops answering (a FUSE file system held by
// the test): each call returns while the mount still holds what it asked, so the window goes on;
// its answer arrives once the mount answers. A call that waited for the mount on the GUI thread
// would have waited for the mount's watchdog, and heldTooLong() tells.
#include "app/appFixture.h"
#include "app/taskList.h"
#include "support/awaitTask.h"
#include "support/stalledMount.h"
#include "ui/files/fileActions.h"
#include "ui/files/fileBrowserState.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/mediaPreview.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillmer::test {
namespace {

// Runs browser, model and preview calls against a mount that can be made to stop answering, and
// checks that each call returns before the mount does. SetUp lists the root while the mount still
// answers, then builds the state and the actions on it. actWhileHeld does the common round: hold,
// start, check that nothing has been answered, release, await the answer. One test leaves that
// round and keeps a scan stuck while other work finishes. No wait for a task that needs the mount
// may come before release().
class HeldMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is empty when the mount can be used. A skip here also leaves out the test body,
        // so the null model and state are never used.
        if (!mount.unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(mount.unavailable());
        folder = app.storeFolderAt(QStringLiteral("挂载"), mount.point());
        local = app.storeFolder(QStringLiteral("本地"));
        model = &app.makeModel();
        state = std::make_unique<FileBrowserState>(*model, folder.id);
        state->reloadRoot();
        // Both conditions are needed: not listing alone is also true while there is nothing to
        // show yet, and the listing has to be over before a test holds the mount.
        ASSERT_TRUE(waitUntil([&] { return !state->listing() && !state->rootEntries().isEmpty(); }));
        actions = std::make_unique<FileActions>(*state, [this] { ++switched; });
        // The status line keeps each answer until the next one.
        state->status().setSchedule([](std::chrono::milliseconds, std::function<void()>) {});
    }
    // Also runs after a failed assertion or a skip. It frees the mount before the members are
    // destroyed, so that nothing still waiting on it blocks their teardown.
    void TearDown() override { mount.release(); }

    QString status() { return state->status().message().value_or(QString()); }
    LocalFileEntry entry(const QString& name) const
    {
        // Filled in by hand instead of listed, and without a size, so a size found in a task later
        // must come from the file.
        LocalFileEntry e;
        e.name = name;
        e.path = mount.path(name);
        e.relativePath = name;
        e.kind = LocalFileEntry::Kind::video;
        return e;
    }

    // Starts `act` with the mount held: the call must come back while the mount still holds it
    // (nothing answered yet); the answer comes once the mount answers again.
    void actWhileHeld(const char* what, const std::function<QCoro::Task<>()>& act,
                      const std::function<bool()>& answered)
    {
        SCOPED_TRACE(what);
        // Overwrites the last answer. Without this, a status left by the step before could pass
        // for the new one.
        state->status().flash(QStringLiteral("…"));
        mount.hold();
        // A QCoro task starts at once and runs to its first suspension, so a blocking call on the
        // mount would hold up this very line.
        QCoro::Task<> running = act();
        EXPECT_FALSE(mount.heldTooLong()) << "the window waited for the mount";
        EXPECT_FALSE(answered());
        // Must come before the await, which would otherwise wait for a mount that nobody lets go.
        mount.release();
        await(std::move(running));
        // Awaiting the task is not enough: the preview calls finish their task at once and deliver
        // the answer later.
        EXPECT_TRUE(waitUntil(answered));
    }

    // The order matters: the mount point lies in app's directory, and actions refers to state.
    // Members are destroyed in reverse, so each goes before what it uses.
    AppFixture app;
    StalledMount mount{app.dir.filePath(QStringLiteral("stall"))};
    SyncFolder folder;
    SyncFolder local;
    AppModel* model = nullptr;
    std::unique_ptr<FileBrowserState> state;
    std::unique_ptr<FileActions> actions;
    int switched = 0;
};

TEST_F(HeldMount, TheBrowsersActionsComeBackAtOnceAndAnswerInOrder)
{
    const auto says = [this](const QString& text) { return [this, text] { return status() == text; }; };
    // For refusals, where only the start of the message is fixed.
    const auto begins = [this](const QString& text) { return [this, text] { return status().startsWith(text); }; };

    actWhileHeld(
        "a row's 上传", [&] { return actions->enqueueVideo(entry(QStringLiteral("a.mp4")), false); },
        says(QStringLiteral("已加入上传队列")));
    // ASSERT, because the lines below read the first task.
    ASSERT_EQ(model->tasks().size(), 1);
    EXPECT_EQ(model->tasks().first().localPath, mount.path(QStringLiteral("a.mp4")));
    EXPECT_EQ(model->tasks().first().sizeBytes, 10);
    actWhileHeld(
        "a row's 强制重传", [&] { return actions->forceVideo(entry(QStringLiteral("a.mp4"))); },
        says(QStringLiteral("已强制重传")));
    EXPECT_TRUE(model->tasks().first().force);

    // 上传选中 with a path that went away: it leaves the selection, the others are queued.
    state->click(mount.path(QStringLiteral("a.mp4")), Qt::ControlModifier);
    state->click(mount.path(QStringLiteral("b.mp4")), Qt::ControlModifier);
    state->click(mount.path(QStringLiteral("gone.mp4")), Qt::ControlModifier);
    ASSERT_EQ(state->selection().size(), 3);
    // Of the three selected, a.mp4 already has its task and gone.mp4 isn't there, so only b.mp4 is
    // new: one added, two tasks in all.
    actWhileHeld(
        "上传选中", [&] { return actions->enqueueSelected(false); }, says(QStringLiteral("已加入 1 个上传任务")));
    EXPECT_EQ(state->selection().paths(),
              (QStringList{mount.path(QStringLiteral("a.mp4")), mount.path(QStringLiteral("b.mp4"))}));
    EXPECT_EQ(model->tasks().size(), 2);

    // The mount refuses changes: the refusal arrives as the answer.
    actWhileHeld(
        "rename", [&] { return actions->commitRename(entry(QStringLiteral("b.mp4")), QStringLiteral("c.mp4")); },
        begins(QStringLiteral("无法重命名")));
    actWhileHeld(
        "new folder", [&] { return actions->commitNewFolder(QStringLiteral("花絮")); },
        begins(QStringLiteral("无法新建文件夹")));

    // A cover chosen from the mount.
    const QUuid taskId = model->tasks().first().id;
    // The outer optional tells whether the answer has come, the inner one holds an error text; an
    // empty inner value is success.
    std::optional<std::optional<QString>> chosen;
    // A coroutine lambda reads its captures from the closure, not from its own frame, so the
    // closure has to live until the task is done.
    auto choose = [&]() -> QCoro::Task<> {
        chosen = co_await model->replaceCover(taskId, mount.path(QStringLiteral("cover.jpg")));
    };
    actWhileHeld("a chosen cover", choose, [&] { return chosen.has_value(); });
    EXPECT_EQ(*chosen, std::nullopt);
    EXPECT_EQ(model->task(taskId)->coverLocalPath, mount.path(QStringLiteral("cover.jpg")));
    EXPECT_EQ(model->task(taskId)->coverSizeBytes, 10);
}

TEST_F(HeldMount, AScanStuckOnItHoldsUpNoActionElsewhere)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QString privateHome = app.dir.filePath(QStringLiteral("home"));
    QDir().mkpath(privateHome + QStringLiteral("/.local/share"));
    // The desktop trash lies under XDG_DATA_HOME, by default in .local/share of the home
    // directory. Both are redirected before anything is trashed, so the test file stays out of the
    // user's own trash.
    qputenv("HOME", QFile::encodeName(privateHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(privateHome + QStringLiteral("/.local/share")));
    const QString unwanted = app.writeFile(QStringLiteral("本地/unwanted.mp4"), 10);
    const QString wanted = app.writeFile(QStringLiteral("本地/wanted.mp4"), 10);

    mount.hold();
    bool scanned = false;
    auto scan = [&]() -> QCoro::Task<> {
        co_await model->scanFolder(folder);
        scanned = true;
    };
    QCoro::Task<> scanning = scan();
    std::optional<std::optional<QString>> trashed;
    // Named locals, so the lists outlive the coroutines that use them.
    const QStringList unwantedPaths{unwanted};
    const QStringList wantedPaths{wanted};
    auto trash = [&]() -> QCoro::Task<> { trashed = co_await model->trashLocalPaths(unwantedPaths); };
    QCoro::Task<> trashing = trash();
    std::optional<AppModel::LocalQueueOutcome> queued;
    auto queue = [&]() -> QCoro::Task<> { queued = co_await model->queueLocalVideos(local.id, wantedPaths, false); };
    QCoro::Task<> queueing = queue();
    // Both answer while the scan still waits for the mount.
    EXPECT_TRUE(waitUntil([&] { return trashed && queued; }, 15000));
    // Checked before the release: this shows that the other two finished while the scan was stuck,
    // not after it.
    EXPECT_FALSE(scanned);
    EXPECT_FALSE(mount.heldTooLong());
    mount.release();
    await(std::move(scanning));
    await(std::move(trashing));
    await(std::move(queueing));
    EXPECT_EQ(*trashed, std::nullopt);
    EXPECT_FALSE(QFile::exists(unwanted));
    EXPECT_EQ(queued->queued, 1);
    // Only EXPECTs stand between the change and this point, so a failed check still gets here; an
    // ASSERT would return with the environment changed.
    qputenv("HOME", home);
    // qgetenv gives an empty value for an unset variable, and setting that back would leave it
    // defined but empty.
    if (data.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
}

TEST_F(HeldMount, PreviewsLookAtTheFilesOffTheWindow)
{
    QStringList viewed;
    // The handler outlives this call and refers to a local, hence the reset once the paths are
    // checked.
    MediaPreview::setViewerHandler([&](const QStringList& paths) { viewed = paths; });
    QWidget parent;
    // Wraps a plain call as a task, the form actWhileHeld takes. The task ends at once; the
    // handler brings the answer.
    auto present = [&]() -> QCoro::Task<> {
        MediaPreview::present(QStringList{mount.path(QStringLiteral("gone.mp4")), mount.path(QStringLiteral("a.mp4"))},
                              &parent);
        co_return;
    };
    actWhileHeld("the viewer", present, [&] { return !viewed.isEmpty(); });
    // The missing file is dropped from the list, which takes a look at the mount.
    EXPECT_EQ(viewed, QStringList{mount.path(QStringLiteral("a.mp4"))});
    MediaPreview::setViewerHandler({});

    FilePreviewDialog* dialog = nullptr;
    auto open = [&]() -> QCoro::Task<> {
        dialog = FilePreviewDialog::open({mount.path(QStringLiteral("cover.jpg"))}, &parent);
        co_return;
    };
    const auto factsShown = [&] {
        // Tolerates a dialog or label that isn't there yet, as the condition is polled. The line
        // break after the name means that more facts follow it.
        auto* facts = dialog ? dialog->findChild<QLabel*>(QStringLiteral("previewFacts")) : nullptr;
        return facts && facts->text().startsWith(QStringLiteral("cover.jpg\n"));
    };
    actWhileHeld("the preview dialog", open, factsShown);
}

} // namespace
} // namespace quillmer::test
