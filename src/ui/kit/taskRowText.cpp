/*
 * Turns the state of a task into what a row shows: labels, colour roles, a folder hint, and the
 * actions offered on hover and in the context menu. The functions only read the task and return
 * values; carrying out an action is left to the caller. A task can be paused by its flag or by its
 * status, and the label and action functions look at both. isPausable and isFinished hold the
 * status groups they share.
 */
#include "ui/kit/taskRowText.h"

#include "base/text.h"
#include "ui/kit/uiTone.h"

namespace quillmer::TaskRowText {
namespace {

// The statuses of a task still waiting or under way. A new working status must be added here, or
// it gets no pause action.
bool isPausable(SyncTaskStatus s)
{
    return s == SyncTaskStatus::waiting || s == SyncTaskStatus::uploading || s == SyncTaskStatus::hashing
        || s == SyncTaskStatus::verifying || s == SyncTaskStatus::finalizing;
}

bool isFinished(SyncTaskStatus s)
{
    return s == SyncTaskStatus::success || s == SyncTaskStatus::skipped;
}

// The path without its last component, as a path string: "a/b/c" gives "a/b", "c" gives "",
// "/c" gives "/".
QString deletingLastComponent(const QString& path)
{
    QString p = path;
    // Trailing slashes go first, so "a/b/" gives "a" as "a/b" does. One character is kept, which
    // leaves "/" intact.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

} // namespace

QString statusLabel(const SyncTask& task)
{
    // The flag overrides a working status but not a finished one: an upload with the flag set
    // reads as paused, while a task that succeeded keeps its own label.
    if ((task.paused && !isFinished(task.status)) || task.status == SyncTaskStatus::paused)
        return QStringLiteral("已暂停");
    switch (task.status) {
    case SyncTaskStatus::waiting:
        return QStringLiteral("等待");
    case SyncTaskStatus::hashing:
        return QStringLiteral("算hash");
    case SyncTaskStatus::uploading:
        return QStringLiteral("上传中");
    case SyncTaskStatus::skipped:
        return QStringLiteral("秒传");
    case SyncTaskStatus::success:
        return QStringLiteral("成功");
    case SyncTaskStatus::failed:
        return QStringLiteral("失败");
    case SyncTaskStatus::verifying:
        return QStringLiteral("校验中");
    case SyncTaskStatus::finalizing:
        return QStringLiteral("落盘中");
    case SyncTaskStatus::paused:
        // Returned above already; the case keeps the switch complete.
        break;
    }
    return QStringLiteral("已暂停");
}

UiTone::Role statusTone(const SyncTask& task)
{
    switch (task.status) {
    case SyncTaskStatus::hashing:
    case SyncTaskStatus::uploading:
    case SyncTaskStatus::verifying:
    case SyncTaskStatus::finalizing:
        return UiTone::Role::accent;
    case SyncTaskStatus::skipped:
    case SyncTaskStatus::success:
        return UiTone::Role::green;
    case SyncTaskStatus::failed:
        return UiTone::Role::red;
    case SyncTaskStatus::waiting:
    case SyncTaskStatus::paused:
        break;
    }
    return UiTone::Role::secondary;
}

QString coverStateLabel(CoverAssetStatus status)
{
    switch (status) {
    case CoverAssetStatus::none:
        return QStringLiteral("无");
    case CoverAssetStatus::pending:
        return QStringLiteral("待上传");
    case CoverAssetStatus::uploading:
        return QStringLiteral("上传中");
    case CoverAssetStatus::success:
        return QStringLiteral("已上传");
    case CoverAssetStatus::failed:
        return QStringLiteral("失败");
    case CoverAssetStatus::skipped:
        return QStringLiteral("已跳过");
    }
    // Reached only by a value outside the listed ones.
    return {};
}

UiTone::Role coverStateTone(CoverAssetStatus status)
{
    switch (status) {
    case CoverAssetStatus::uploading:
        return UiTone::Role::accent;
    case CoverAssetStatus::success:
        return UiTone::Role::green;
    case CoverAssetStatus::failed:
        return UiTone::Role::red;
    case CoverAssetStatus::skipped:
        return UiTone::Role::orange;
    case CoverAssetStatus::none:
    case CoverAssetStatus::pending:
        break;
    }
    return UiTone::Role::secondary;
}

QString fileCountText(const SyncTask& task)
{
    return task.hasCover() ? QStringLiteral("共2个文件 · 点开勾选") : QStringLiteral("共1个文件 · 点开勾选");
}

std::optional<QString> relativePathHint(const SyncTask& task, const QList<SyncFolder>& folders)
{
    const SyncFolder* folder = nullptr;
    // The first folder with the task's id is used; without one there is no hint.
    for (const SyncFolder& f : folders) {
        if (f.id == task.folderId) {
            folder = &f;
            break;
        }
    }
    if (!folder)
        return std::nullopt;
    const QString trimmedRoot = text::trimmedSlashes(folder->pathDisplay);
    const QString rootedRoot = QStringLiteral("/") + trimmedRoot;
    QString relative = task.localPath;
    // The root holds only whole components of the path: it must end there or at a "/".
    auto under = [&task](const QString& root) {
        // "/Photos" holds "/Photos/a.jpg" but not "/Photos2/a.jpg", whose next character is "2".
        // The size is compared before at(), so a path equal to the root is not read past its end.
        if (!task.localPath.startsWith(root))
            return false;
        return root.endsWith(u'/') || task.localPath.size() == root.size() || task.localPath.at(root.size()) == u'/';
    };
    // An empty root has to be excluded, since every path starts with the empty string. For the
    // root "/Photos" and the file "/Photos/2024/a.jpg" the remainder is "2024/a.jpg" and the hint
    // "2024".
    if (!folder->pathDisplay.isEmpty() && under(folder->pathDisplay)) {
        relative = text::trimmedSlashes(task.localPath.mid(folder->pathDisplay.size()));
    } else if (!trimmedRoot.isEmpty() && under(rootedRoot)) {
        // Serves a folder path kept without its leading slash: "Photos" is tried as "/Photos".
        // When neither form matches, `relative` stays the whole local path and the hint is its
        // full directory.
        relative = task.localPath.mid(rootedRoot.size());
    }
    const QString dir = deletingLastComponent(relative);
    // A file directly in the root leaves an empty directory, so it has no hint.
    if (dir.isEmpty() || dir == QLatin1String("."))
        return std::nullopt;
    return dir;
}

std::optional<Action> hoverPauseResume(const SyncTask& task)
{
    // Tested before isPausable, because a task with the flag set can still have a working status.
    // A failed task is offered resume as its way to go on.
    if (task.paused || task.status == SyncTaskStatus::paused || task.status == SyncTaskStatus::failed) {
        return Action::resume;
    }
    if (isPausable(task.status))
        return Action::pause;
    return std::nullopt;
}

QList<Action> hoverActions(const SyncTask& task)
{
    QList<Action> actions{Action::preview};
    // Adds at most one entry, so the list has four or five: an uploading task gets preview, pause,
    // cancel, re-upload and detail; a skipped one that is not paused lacks the second.
    if (const auto pr = hoverPauseResume(task))
        actions.append(*pr);
    actions.append({Action::cancel, Action::forceReupload, Action::openDetail});
    return actions;
}

QList<std::optional<Action>> contextMenu(const SyncTask& task)
{
    QList<std::optional<Action>> items{Action::preview, Action::openDetail, Action::openSidePanel};
    // The cover can be changed only once the task has succeeded or was skipped.
    if (isFinished(task.status))
        items.append(Action::changeCover);
    // Empty entries part the list into three groups, so callers must test an entry before reading
    // it.
    items.append(std::nullopt);
    // Unlike hoverPauseResume, this gives a failed task no resume entry.
    if (task.paused || task.status == SyncTaskStatus::paused) {
        items.append(Action::resume);
    } else if (isPausable(task.status)) {
        items.append(Action::pause);
    }
    items.append({Action::cancel, Action::forceReupload, std::nullopt, Action::reveal});
    return items;
}

QString hoverTitle(Action action)
{
    switch (action) {
    case Action::preview:
        return QStringLiteral("预览");
    case Action::resume:
        return QStringLiteral("继续");
    case Action::pause:
        return QStringLiteral("暂停");
    case Action::cancel:
        return QStringLiteral("取消");
    case Action::forceReupload:
        return QStringLiteral("重传");
    case Action::openDetail:
        return QStringLiteral("详情");
    // An action without a short hover title falls back to its menu wording.
    default:
        return menuTitle(action);
    }
}

QString menuTitle(Action action)
{
    // There is no default case, so a compiler that checks enum switches can point out an action
    // without a title.
    switch (action) {
    case Action::preview:
        return QStringLiteral("预览");
    case Action::openDetail:
        return QStringLiteral("任务详情");
    case Action::openSidePanel:
        return QStringLiteral("文件侧栏");
    case Action::pause:
        return QStringLiteral("暂停");
    case Action::resume:
        return QStringLiteral("继续上传");
    case Action::cancel:
        return QStringLiteral("取消任务");
    case Action::forceReupload:
        return QStringLiteral("强制重传");
    case Action::changeCover:
        return QStringLiteral("修改封面…");
    case Action::reveal:
        return QStringLiteral("在文件管理器中显示");
    }
    return {};
}

} // namespace quillmer::TaskRowText
