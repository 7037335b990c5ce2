#pragma once

#include "base/json.h"
#include "model/syncAccount.h"
#include "model/syncFeatures.h"
#include "model/syncTargetInfo.h"
#include "model/uploadTarget.h"

#include <QList>

#include <optional>

namespace quillmer {

// The account's whole sync configuration as the control plane hands it out. Members carry the
// wire names.
struct SyncProfile {
    SyncAccount account;
    UploadTarget upload;
    std::optional<SyncFeatures> features;
    // In the server's order; replaced by the result of a fresh target fetch.
    std::optional<QList<SyncTargetInfo>> targets;
    std::optional<bool> require_target_choice;

    static SyncProfile decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const SyncProfile&) const = default;
};

} // namespace quillmer
