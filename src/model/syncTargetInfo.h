#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

namespace quillmer {

// One upload target the administrator allows: a storage node with an incoming directory and a
// content category. Only the node's key and id are required; members carry the wire names.
struct SyncTargetInfo {
    std::optional<QString> target_key;
    qint64 collector_node_pk = 0;
    QString node_id;
    std::optional<QString> name;
    std::optional<bool> status;
    std::optional<bool> online;
    std::optional<QString> audit_status;
    std::optional<QString> last_heartbeat_at;
    std::optional<QString> client_version;
    std::optional<QString> client_kind;
    std::optional<QString> host;
    std::optional<QString> ssh_host;
    std::optional<QString> storage_path;
    std::optional<QString> incoming_rel_path;
    std::optional<QString> incoming_abs_path;
    std::optional<QString> ql_incoming_path;
    std::optional<QString> category;
    std::optional<bool> inbox_enabled;
    std::optional<bool> inbox_configured;
    std::optional<bool> inbox_installed;
    std::optional<bool> inbox_live;
    std::optional<QString> inbox_hint;
    std::optional<bool> direct_upload;
    std::optional<QString> control_url;
    std::optional<QString> disk_hint;
    std::optional<bool> is_default;
    std::optional<bool> selectable;

    static SyncTargetInfo decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const SyncTargetInfo&) const = default;

    // Identity for lists and selections: the server's target key when it gives a non-empty one,
    // else "<node key>|<incoming path>|<category>".
    QString id() const;
    // The trimmed name with the node id in full-width parentheses, or the node id alone when the
    // name is blank or equal to it.
    QString displayName() const;
    // The incoming directory as an absolute path for display, or none when nothing is known.
    std::optional<QString> displayIncomingAbsPath() const;
};

} // namespace quillmer
