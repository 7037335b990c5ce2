/*
 * Joins the names used in the task's messages with those its upload session sends; a null folder
 * becomes an empty list for the first and stays null for the second.
 */
#include "upload/taskTextNames.h"

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "model/taskMessageNames.h"
#include "node/nodeInboxAPI.h"
#include "upload/uploadSessionMeta.h"

namespace quillmer {

QList<WrittenName> taskTextNames(const SyncTask& task, const SyncFolder* folder)
{
    QList<WrittenName> names = messageNamesOf(task, folder ? QList<SyncFolder>{*folder} : QList<SyncFolder>{});
    names += NodeInboxAPI::sessionNames(task.fileName, UploadSessionMeta::meta(task, folder));
    return names;
}

} // namespace quillmer
