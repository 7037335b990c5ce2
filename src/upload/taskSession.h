#pragma once

#include "model/syncProfile.h"

#include <QString>

namespace quillmer {

// What a task was picked under, taken with it and kept through all its steps: the signed-in
// session's access token, the profile whose target governs the task, and the upload concurrency
// then in force. A delivery that outlives its session opens its node session with these (and the
// ticket of the node it made ready under that token), never with the next session's.
struct TaskSession {
    QString token;
    SyncProfile profile;
    int maxConcurrency = 1;
};

} // namespace quillmer
