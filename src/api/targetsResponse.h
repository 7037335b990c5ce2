#pragma once

#include "base/json.h"
#include "model/syncTargetInfo.h"

#include <QList>

#include <optional>

namespace quillmer {

// The answer to a target-list request; one target of the wrong shape fails the whole answer.
struct TargetsResponse {
    std::optional<bool> ok;
    std::optional<QList<SyncTargetInfo>> targets;
    std::optional<bool> require_target_choice;
    std::optional<QString> message;

    static TargetsResponse decode(const json::Reader& r);
    bool operator==(const TargetsResponse&) const = default;
};

} // namespace quillmer
