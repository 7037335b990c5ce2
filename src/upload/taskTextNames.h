#pragma once

#include "base/writtenName.h"

#include <QList>

namespace quillmer {

struct SyncFolder;
struct SyncTask;

// The values of the user's names a log line about the task may hold, as they are when its text
// is built: what the client's messages name (see messageNamesOf), and each value the task's upload
// session sends, bound to its field (see NodeInboxAPI::sessionNames), since the node's answers,
// the control plane's and the failure texts and excerpts built from them echo those fields.
QList<WrittenName> taskTextNames(const SyncTask& task, const SyncFolder* folder);

} // namespace quillmer
