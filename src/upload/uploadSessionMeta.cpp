#include "upload/uploadSessionMeta.h"

#include "base/text.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "upload/ticketInfo.h"

#include <QFileInfo>

namespace quillmer::UploadSessionMeta {

namespace {

// The file's path below the folder; a file outside it keeps its whole path. "/a/Videos2/x.mp4"
// is not below "/a/Videos": the folder must end at a "/" of the path.
QString relativePath(const QString& path, const QString& folderPath)
{
    QString folder = folderPath;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    QString relative = path;
    if (!folder.isEmpty() && path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == u'/')
        relative = path.mid(folder.size());
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return relative;
}

} // namespace

QMap<QString, QString> dramaUploadMeta(const SyncTask& task, const SyncFolder* folder)
{
    QMap<QString, QString> meta;
    if (!folder)
        return meta;
    const QString relative = relativePath(task.localPath, folder->pathDisplay);
    if (!relative.isEmpty())
        meta.insert(QStringLiteral("relative_path"), relative);
    const QString folderName = QFileInfo(folder->pathDisplay).fileName();
    if (!folderName.isEmpty())
        meta.insert(QStringLiteral("sync_folder_name"), folderName);
    if (folder->isDramaSeries) {
        meta.insert(QStringLiteral("drama"), QStringLiteral("1"));
        meta.insert(QStringLiteral("series_title"), folder->resolvedDramaSeriesTitle());
    }
    return meta;
}

QMap<QString, QString> meta(const SyncTask& task, const SyncFolder* folder)
{
    QMap<QString, QString> meta = dramaUploadMeta(task, folder);
    if (task.coverLocalPath && !task.coverLocalPath->isEmpty() && task.includeCover)
        meta.insert(QStringLiteral("expect_cover"), QStringLiteral("1"));
    return meta;
}

std::optional<QString> category(const std::optional<TicketInfo>& ticket, const std::optional<SyncProfile>& profile)
{
    if (ticket && ticket->requestedCategory)
        return ticket->requestedCategory;
    if (profile && profile->upload.category)
        return text::trimmed(*profile->upload.category);
    return std::nullopt;
}

} // namespace quillmer::UploadSessionMeta
