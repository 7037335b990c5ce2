#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

namespace quillmer {

// The signed-in account as the control plane describes it. Members carry the wire names.
struct SyncAccount {
    qint64 id = 0;
    QString username;
    QString display_name;
    std::optional<bool> mfa_required;
    std::optional<bool> mfa_enabled;

    static SyncAccount decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const SyncAccount&) const = default;
};

} // namespace quillmer
