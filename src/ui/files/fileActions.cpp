#include "ui/files/fileActions.h"

#include "app/appModel.h"
#include "app/localPaths.h"
#include "app/videoWalk.h"
#include "ui/files/fileBrowserState.h"
#include "ui/kit/privacyDisplay.h"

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

int FileActions::queueVideosBelow(const QUuid& folderId, const QString& path, bool force) const
{
    AppModel& app = m_state.app();
    int count = 0;
    for (const QString& video : app.localVideoPaths(path)) {
        if (force ? app.forceEnqueueLocalVideo(folderId, video) : app.enqueueLocalVideo(folderId, video))
            ++count;
    }
    return count;
}

void FileActions::switchToTasks() const
{
    if (m_switchToTasks)
        m_switchToTasks();
}

void FileActions::commitRename(const LocalFileEntry& target, const QString& newName)
{
    if (const std::optional<QString> error = m_state.app().renameLocalFile(target.path, newName)) {
        m_state.flash(*error);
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
        m_state.flash(*error);
        return;
    }
    m_state.flash(QStringLiteral("已创建文件夹"));
    m_state.reloadRoot();
}

void FileActions::commitTrash()
{
    const QStringList paths = LocalPaths::outermost(m_state.selection().paths());
    if (paths.isEmpty())
        return;
    const std::optional<QString> error = m_state.app().trashLocalPaths(paths);
    if (error)
        m_state.flash(*error);
    else {
        m_state.flash(QStringLiteral("已移到废纸篓"));
        m_state.clearSelection();
    }
    m_state.reloadRoot();
}

void FileActions::enqueueSelected(bool force)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    AppModel& app = m_state.app();
    m_state.dropMissingFromSelection();
    int count = 0;
    for (const QString& path : m_state.selection().paths()) {
        const std::optional<LocalFileEntry> entry = m_state.findEntry(path);
        if (force || QFileInfo(path).isDir()) {
            count += queueVideosBelow(folder->id, path, force);
        } else {
            const bool video = VideoWalk::isVideoName(QFileInfo(path).fileName())
                || (entry && entry->kind == LocalFileEntry::Kind::video);
            if (video && QFileInfo(path).isFile() && app.enqueueLocalVideo(folder->id, path))
                ++count;
        }
    }
    if (force)
        m_state.flash(count == 0 ? QStringLiteral("没有可重传的视频")
                                 : QStringLiteral("已强制重传 ") + QString::number(count) + QStringLiteral(" 个视频"));
    else
        m_state.flash(count == 0 ? QStringLiteral("没有可上传的新视频")
                                 : QStringLiteral("已加入 ") + QString::number(count) + QStringLiteral(" 个上传任务"));
    if (count > 0)
        switchToTasks();
}

void FileActions::enqueueVideo(const LocalFileEntry& entry, bool fromMenu)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    if (!exists(entry.path)) {
        m_state.flash(QStringLiteral("文件已不存在：") + PrivacyDisplay::shownName(entry.name, m_state.privacyMode()));
        return;
    }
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
    if (!exists(entry.path)) {
        m_state.flash(QStringLiteral("文件已不存在：") + PrivacyDisplay::shownName(entry.name, m_state.privacyMode()));
        return;
    }
    m_state.app().forceEnqueueLocalVideo(folder->id, entry.path);
    m_state.flash(QStringLiteral("已强制重传"));
    switchToTasks();
}

void FileActions::enqueueFolder(const LocalFileEntry& entry)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    const int count = queueVideosBelow(folder->id, entry.path, false);
    if (count == 0) {
        m_state.flash(QStringLiteral("没有可新加入的视频"));
        return;
    }
    m_state.flash(QStringLiteral("已加入 ") + QString::number(count) + QStringLiteral(" 个上传任务"));
    switchToTasks();
}

void FileActions::forceFolder(const LocalFileEntry& entry)
{
    const std::optional<SyncFolder> folder = m_state.folder();
    if (!folder)
        return;
    const int count = queueVideosBelow(folder->id, entry.path, true);
    if (count == 0) {
        m_state.flash(QStringLiteral("目录内没有视频"));
        return;
    }
    m_state.flash(QStringLiteral("已强制重传 ") + QString::number(count) + QStringLiteral(" 个视频"));
    switchToTasks();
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
    state->flash(message ? QStringLiteral("对账：") + *message : QStringLiteral("对账完成"));
}

} // namespace quillmer
