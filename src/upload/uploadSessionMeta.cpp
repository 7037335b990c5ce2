#include "upload/uploadSessionMeta.h"

#include "base/pathNames.h"
#include "base/text.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "upload/ticketInfo.h"

#include <QFileInfo>

namespace quillmer::UploadSessionMeta {

QMap<QString, QString> dramaUploadMeta(const SyncTask& task, const SyncFolder* folder)
{
    QMap<QString, QString> meta;
    if (!folder)
        return meta;
    const QString relative = PathNames::relativePath(task.localPath, folder->pathDisplay);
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
