#pragma once

#include "base/json.h"

#include <QList>

#include <optional>

namespace quillmer {

// The answer to a central cover replacement; only ok = true counts as success.
struct CoverReplaceResponse {
    std::optional<bool> ok;
    std::optional<QString> result;
    std::optional<QString> content_hash;
    std::optional<qint64> asset_id;
    std::optional<QString> asset_no;
    std::optional<QString> cover_plain_url;
    std::optional<QList<QString>> redistributed;
    std::optional<QString> message;

    static CoverReplaceResponse decode(const json::Reader& r);
    bool operator==(const CoverReplaceResponse&) const = default;
};

} // namespace quillmer
