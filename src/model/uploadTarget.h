#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The profile's default upload destination. Only the incoming directory is required; members
// carry the wire names.
struct UploadTarget {
    std::optional<QString> node_id;
    std::optional<qint64> collector_node_pk;
    QString incoming_rel_path;
    std::optional<QString> upload_base_url;
    std::optional<bool> use_api_inbox;
    std::optional<QString> inbox_path_prefix;
    std::optional<QString> category;
    std::optional<qint64> max_concurrency;
    std::optional<qint64> rate_limit_bps;
    std::optional<bool> direct_upload;
    std::optional<QString> control_url;
    std::optional<QString> capabilities_url;
    std::optional<QList<QString>> node_endpoints;
    std::optional<QString> ticket_path;

    static UploadTarget decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const UploadTarget&) const = default;
};

} // namespace quillmer
