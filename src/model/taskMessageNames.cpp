/*
 * Lists the values to look for in a task's messages: the task's own paths and names first, then
 * those that depend on its folder, with empty ones dropped at the end.
 */
#include "model/taskMessageNames.h"

#include "base/pathNames.h"
#include "model/syncFolder.h"
#include "model/syncTask.h"

namespace quillmer {

QStringList directoriesBelow(const SyncTask& task, const SyncFolder& folder)
{
    QString top = folder.pathDisplay;
    // Trailing slashes are cut so that exactly one ends the prefix; with it, "/v/" does not match
    // a sibling such as "/v2".
    while (top.size() > 1 && top.endsWith(u'/'))
        top.chop(1);
    top += u'/';
    QStringList dirs;
    // Each step drops the last path part: for folder /v and video /v/a/b/c.mp4 it yields /v/a/b,
    // then /v/a, and stops at /v.
    for (QString dir = task.localPath.section(u'/', 0, -2); dir.startsWith(top) && dir.size() > top.size();
         dir = dir.section(u'/', 0, -2))
        dirs << dir;
    return dirs;
}

QList<WrittenName> messageNamesOf(const SyncTask& task, const QList<SyncFolder>& folders)
{
    using Kind = WrittenName::Kind;
    QList<WrittenName> names{{{}, task.localPath, Kind::filePath}, {{}, task.fileName, Kind::file}};
    if (task.coverLocalPath)
        names.append({{}, *task.coverLocalPath, Kind::filePath});
    if (task.coverFileName)
        names.append({{}, *task.coverFileName, Kind::file});
    for (const SyncFolder& folder : folders) {
        if (folder.id != task.folderId)
            continue;
        names.append({{}, folder.pathDisplay, Kind::folderPath});
        names.append({{}, PathNames::relativePath(task.localPath, folder.pathDisplay), Kind::filePath});
        for (const QString& dir : directoriesBelow(task, folder))
            names.append({{}, dir, Kind::folderPath});
    }
    // Runs last so that it covers the folder's entries too.
    names.removeIf([](const WrittenName& name) { return name.value.isEmpty(); });
    return names;
}

} // namespace quillmer
