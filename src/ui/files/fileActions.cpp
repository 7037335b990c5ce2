#include "ui/files/fileActions.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"

#include <QFileInfo>

namespace quillmer {
namespace {

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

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
    QPointer<FileBrowserState> state(&m_state);
    const std::function<void()> switchToTasks = m_switchToTasks;
    const QUuid folderId = folder->id;
    const int count = co_await m_state.app().queueLocalVideos(folderId, paths, force);
    if (!state)
        co_return;
    state->flash(count == 0 ? report.none : report.donePrefix + QString::number(count) + report.doneSuffix);
    if (count > 0 && switchToTasks)
        switchToTasks();
}

bool FileActions::stillThere(const LocalFileEntry& entry)
{
    if (exists(entry.path))
        return true;
    if (const std::optional<QString> refusal = m_state.app().unnamableFileRefusal(entry.path))
        m_state.flash(*refusal, {QFileInfo(entry.path).path()});
    else
        m_state.flash(QStringLiteral("文件已不存在：") + entry.name, {entry.path});
    return false;
}

void FileActions::switchToTasks() const
{
    if (m_switchToTasks)
        m_switchToTasks();
}

void FileActions::commitRename(const LocalFileEntry& target, const QString& newName)
{
    if (const std::optional<QString> error = m_state.app().renameLocalFile(target.path, newName)) {
        m_state.flash(*error, {target.path, newName.trimmed()});
        return;
    }
    const qsizetype slash = target.path.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : target.path.left(slash);
    const QString name = newName.trimmed();
    const QString renamed = parent == u"/" ? QString(parent + name) : QString(parent + u'/' + name);
    m_state.renameSelected(target.path, renamed);
    m_state.flash(QStringLiteral("已重命名"));
    m_state.reloadRoot();
}

void FileActions::commitNewFolder(const QString& name)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    if (const std::optional<QString> error = m_state.app().createSubfolder(*folder, m_state.focusRelativePath(),
                                                                           name)) {
        m_state.flash(*error, {name.trimmed(), m_state.focusRelativePath()});
        return;
    }
    m_state.flash(QStringLiteral("已创建文件夹"));
    m_state.reloadRoot();
}

QCoro::Task<> FileActions::commitTrash()
{
    // The model drops the paths that lie under another selected one, off the GUI thread.
    const QStringList paths = m_state.selection().paths();
    if (paths.isEmpty())
        co_return;
    QPointer<FileBrowserState> state(&m_state);
    const std::optional<QString> error = co_await m_state.app().trashLocalPaths(paths);
    if (!state)
        co_return;
    if (error)
        state->flash(*error, paths);
    else {
        state->flash(QStringLiteral("已移到回收站"));
        state->clearSelection();
    }
    state->reloadRoot();
}

QCoro::Task<> FileActions::enqueueSelected(bool force)
{
    if (!m_state.folder())
        return queueVideosBelow({}, force, {});
    m_state.dropMissingFromSelection();
    const QStringList paths = m_state.selection().paths();
    if (force)
        return queueVideosBelow(paths, true,
                                {QStringLiteral("没有可重传的视频"), QStringLiteral("已强制重传 "), QStringLiteral(" 个视频")});
    return queueVideosBelow(paths, false,
                            {QStringLiteral("没有可上传的新视频"), QStringLiteral("已加入 "), QStringLiteral(" 个上传任务")});
}

void FileActions::enqueueVideo(const LocalFileEntry& entry, bool fromMenu)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    if (!stillThere(entry))
        return;
    const bool queued = m_state.app().enqueueLocalVideo(folder->id, entry.path);
    m_state.flash(queued ? QStringLiteral("已加入上传队列") : QStringLiteral("任务已存在"));
    if (fromMenu)
        switchToTasks();
}

void FileActions::forceVideo(const LocalFileEntry& entry)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    if (!stillThere(entry))
        return;
    m_state.app().forceEnqueueLocalVideo(folder->id, entry.path);
    m_state.flash(QStringLiteral("已强制重传"));
    switchToTasks();
}

QCoro::Task<> FileActions::enqueueFolder(LocalFileEntry entry)
{
    return queueVideosBelow({entry.path}, false,
                            {QStringLiteral("没有可新加入的视频"), QStringLiteral("已加入 "), QStringLiteral(" 个上传任务")});
}

QCoro::Task<> FileActions::forceFolder(LocalFileEntry entry)
{
    return queueVideosBelow({entry.path}, true,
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
