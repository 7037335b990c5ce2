#pragma once

#include <QString>

namespace quillmer {

// The upload state the file browser shows beside a local file.
enum class LocalUploadBadge {
    none, // no task and no ledger record
    queued, // a task waits or is paused
    uploading, // a task is hashing, uploading, verifying or finalizing
    done, // a task finished (uploaded, or skipped because the node held it)
    failed, // a task failed
    ledger, // no task, but the ledger holds the file
};

// "none", "queued", "uploading", "done", "failed" or "ledger".
QString rawValue(LocalUploadBadge badge);

} // namespace quillmer
