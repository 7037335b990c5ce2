#pragma once

#include <QString>

#include <optional>

namespace quillmer {

// State of a task's video upload, stored as its raw string ("waiting", "hashing", ...).
enum class SyncTaskStatus {
    waiting,
    hashing,
    uploading,
    paused,
    skipped,
    success,
    failed,
    verifying,
    finalizing,
};

QString rawValue(SyncTaskStatus status);
// The status named exactly (case-sensitively) by `raw`, or none.
std::optional<SyncTaskStatus> syncTaskStatusFromRaw(QStringView raw);

} // namespace quillmer
