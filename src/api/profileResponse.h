#pragma once

#include "base/json.h"
#include "model/syncProfile.h"

#include <optional>

namespace quillmer {

// The answer to a sync-profile request.
struct ProfileResponse {
    std::optional<bool> ok;
    std::optional<SyncProfile> sync_profile;
    std::optional<QString> message;

    static ProfileResponse decode(const json::Reader& r);
    bool operator==(const ProfileResponse&) const = default;
};

} // namespace quillmer
