#pragma once

#include <QString>

#include <optional>

namespace quillmer {

// State of the cover image paired with a task, stored as its raw string ("none", "pending", ...).
enum class CoverAssetStatus {
    none,
    pending,
    uploading,
    success,
    failed,
    skipped,
};

QString rawValue(CoverAssetStatus status);
// The status named exactly (case-sensitively) by `raw`, or none.
std::optional<CoverAssetStatus> coverAssetStatusFromRaw(QStringView raw);

} // namespace quillmer
