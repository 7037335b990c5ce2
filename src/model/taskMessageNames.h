#pragma once

#include "base/writtenName.h"

#include <QList>
#include <QStringList>

namespace quillmer {

struct SyncFolder;
struct SyncTask;

// What a message the client writes about the task may name, as its arguments: the video's and
// the cover's paths and names, and, when its sync folder is among `folders`, the folder's path,
// the video's path below it and each directory between the two. Not the bare names of folders
// nor the title: no message writes them, and a short one would mask the message's own words.
QList<WrittenName> messageNamesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

// The directories between the folder and the task's video, the deepest first.
QStringList directoriesBelow(const SyncTask& task, const SyncFolder& folder);

} // namespace quillmer
