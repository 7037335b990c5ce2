/*
 * Runs the file pane's operations as coroutines: each takes what it needs from the browser state,
 * awaits the model, then reports through flash and, where the disk changed, calls reloadRoot. The
 * browser can be closed during an await, so a QPointer to the state is taken before it and checked
 * straight after. Uploads go through two shared paths, queueVideosBelow for selections and
 * directories and queueRow for a single video, which differ in their messages and in when they
 * switch to the task pane.
 */
#include "ui/files/fileActions.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/kit/privacyDisplay.h"

namespace quillmer {

FileActions::FileActions(FileBrowserState& state, std::function<void()> switchToTasks)
    : m_state(state)
    , m_switchToTasks(std::move(switchToTasks))
{
}

QCoro::Task<> FileActions::queueVideosBelow(QStringList paths, bool force, Report report)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        co_return;
    // What is needed after the await is copied into locals first, the callback included, so the
    // rest of the coroutine reads no member of this object.
    QPointer<FileBrowserState> state(&m_state);
    const std::function<void()> switchToTasks = m_switchToTasks;
    const QUuid folderId = folder->id;
    const AppModel::LocalQueueOutcome outcome = co_await m_state.app().queueLocalVideos(folderId, paths, force);
    if (!state)
        co_return;
    // A selected path found gone is dropped from the selection, never queued.
    state->dropFromSelection(outcome.missing);
    // With outcome.queued at 3 and the parts given by enqueueSelected(false), the line reads "已加入
    // 3 个上传任务"; at 0 it is report.none and the pane stays where it is.
    state->flash(outcome.queued == 0 ? report.none
                                     : report.donePrefix + QString::number(outcome.queued) + report.doneSuffix);
    if (outcome.queued > 0 && switchToTasks)
        switchToTasks();
}

void FileActions::switchToTasks() const
{
    if (m_switchToTasks)
        m_switchToTasks();
}

QCoro::Task<> FileActions::commitRename(LocalFileEntry target, QString newName)
{
    QPointer<FileBrowserState> state(&m_state);
    const std::optional<QString> error = co_await m_state.app().renameLocalFile(target.path, newName);
    if (!state)
        co_return;
    if (error) {
        // A folder keeps its kind under its new name.
        const auto named = [&target](const QString& name) {
            return target.isDirectory ? PrivacyDisplay::asFolder(name) : name;
        };
        // The old path and the new name go along as names, so that either can be masked if the
        // error text contains it.
        state->flash(*error, {named(target.path), named(newName.trimmed())});
        co_return;
    }
    // Rebuilds the path the renamed entry should now have: "/a/b.mp4" renamed to "c.mp4" gives the
    // parent "/a" and then "/a/c.mp4". An entry directly under "/" has its slash at 0 and takes
    // the other branch, which avoids "//c.mp4". The name is trimmed here because the model trims
    // it as well.
    const qsizetype slash = target.path.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : target.path.left(slash);
    const QString name = newName.trimmed();
    const QString renamed = parent == u"/" ? QString(parent + name) : QString(parent + u'/' + name);
    // Done before the reload, because the end of a reload drops selected paths that are no longer
    // listed, and the old path would be among them.
    state->renameSelected(target.path, renamed);
    state->flash(QStringLiteral("已重命名"));
    state->reloadRoot();
}

QCoro::Task<> FileActions::commitNewFolder(QString name)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        co_return;
    QPointer<FileBrowserState> state(&m_state);
    const SyncFolder shown = *folder;
    // Read before the await, so the error names the directory the request was for even if the user
    // has moved on since.
    const QString relativePath = m_state.focusRelativePath();
    const std::optional<QString> error = co_await m_state.app().createSubfolder(shown, relativePath, name);
    if (!state)
        co_return;
    if (error) {
        state->flash(*error, {PrivacyDisplay::asFolder(name.trimmed()), PrivacyDisplay::asFolder(relativePath)});
        co_return;
    }
    state->flash(QStringLiteral("已创建文件夹"));
    state->reloadRoot();
}

QCoro::Task<> FileActions::commitTrash()
{
    // The model drops the paths that lie under another selected one, off the GUI thread.
    const QStringList paths = m_state.selection().paths();
    if (paths.isEmpty())
        co_return;
    // The paths were copied above, so a selection changed during the await alters neither what is
    // trashed nor what an error names.
    QPointer<FileBrowserState> state(&m_state);
    const std::optional<QString> error = co_await m_state.app().trashLocalPaths(paths);
    if (!state)
        co_return;
    if (error)
        state->flash(*error, state->flashNames(paths));
    else {
        state->flash(QStringLiteral("已移到回收站"));
        state->clearSelection();
    }
    state->reloadRoot();
}

QCoro::Task<> FileActions::enqueueSelected(bool force)
{
    // This function is not a coroutine itself and has to return a task; without a folder
    // queueVideosBelow finishes at once and never looks at the empty arguments.
    if (!m_state.folder())
        return queueVideosBelow({}, force, {});
    const QStringList paths = m_state.selection().paths();
    if (force)
        return queueVideosBelow(
            paths, true,
            {QStringLiteral("没有可重传的视频"), QStringLiteral("已强制重传 "), QStringLiteral(" 个视频")});
    return queueVideosBelow(
        paths, false, {QStringLiteral("没有可上传的新视频"), QStringLiteral("已加入 "), QStringLiteral(" 个上传任务")});
}

QCoro::Task<> FileActions::enqueueVideo(LocalFileEntry entry, bool fromMenu)
{
    return queueRow(std::move(entry), false, fromMenu);
}

QCoro::Task<> FileActions::forceVideo(LocalFileEntry entry)
{
    return queueRow(std::move(entry), true, true);
}

// Unlike queueVideosBelow it leaves the selection alone and has its own message for a file that is
// gone.
QCoro::Task<> FileActions::queueRow(LocalFileEntry entry, bool force, bool switchAfter)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        co_return;
    QPointer<FileBrowserState> state(&m_state);
    const std::function<void()> switchToTasks = m_switchToTasks;
    const QUuid folderId = folder->id;
    const QStringList paths{entry.path};
    const AppModel::LocalQueueOutcome outcome = co_await m_state.app().queueLocalVideos(folderId, paths, force);
    if (!state)
        co_return;
    // Comes before the queued count is read, since a missing file also leaves nothing queued and
    // would otherwise be reported as "任务已存在".
    if (!outcome.missing.isEmpty()) {
        state->flash(QStringLiteral("文件已不存在：") + entry.name, {entry.path});
        co_return;
    }
    // Listed from a name that is not UTF-8: the model's alert says so, naming the folder.
    if (!outcome.unnamable.isEmpty())
        co_return;
    if (force)
        state->flash(QStringLiteral("已强制重传"));
    else
        state->flash(outcome.queued > 0 ? QStringLiteral("已加入上传队列") : QStringLiteral("任务已存在"));
    // The queued count is not asked here, so a task that already existed also leads to the task
    // pane; the two early returns above do not.
    if (switchAfter && switchToTasks)
        switchToTasks();
}

QCoro::Task<> FileActions::enqueueFolder(LocalFileEntry entry)
{
    return queueVideosBelow(
        {entry.path}, false,
        {QStringLiteral("没有可新加入的视频"), QStringLiteral("已加入 "), QStringLiteral(" 个上传任务")});
}

QCoro::Task<> FileActions::forceFolder(LocalFileEntry entry)
{
    return queueVideosBelow(
        {entry.path}, true,
        {QStringLiteral("目录内没有视频"), QStringLiteral("已强制重传 "), QStringLiteral(" 个视频")});
}

QCoro::Task<> FileActions::recheckAsset(LocalFileEntry entry)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        co_return;
    QPointer<FileBrowserState> state(&m_state);
    const QUuid folderId = folder->id;
    const QString path = entry.path;
    const std::optional<QString> message = co_await m_state.app().resolveAssetForLocalPath(folderId, path);
    if (!state)
        co_return;
    state->flash(message ? QStringLiteral("对账：") + *message : QStringLiteral("对账完成"), {path});
}

} // namespace quillmer
