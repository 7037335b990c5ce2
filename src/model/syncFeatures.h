#pragma once

#include "base/json.h"

#include <optional>

namespace quillmer {

// The control plane's feature switches. Each has three states: absent, false and true.
struct SyncFeatures {
    std::optional<bool> force_reupload;
    std::optional<bool> pause;
    std::optional<bool> hash_check;
    std::optional<bool> choose_target;

    static SyncFeatures decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const SyncFeatures&) const = default;
};

} // namespace quillmer
