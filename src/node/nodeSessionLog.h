/*
 * Holds a decoded session log whose fields are all optional, so an unset value stays distinct from
 * false, an empty string or an empty events list.
 */
#pragma once

#include "node/nodeSessionEvent.h"

#include <QList>

namespace quillmer {

// The reply of GET /v1/mac-inbox/sessions/<id>/log.
struct NodeSessionLog {
    std::optional<bool> ok;
    std::optional<QString> session_id;
    std::optional<QString> transport;
    std::optional<QString> state;
    std::optional<QString> stage;
    std::optional<QString> error;
    std::optional<QList<NodeSessionEvent>> events;

    bool operator==(const NodeSessionLog&) const = default;

    static NodeSessionLog decode(const json::Reader& r);
};

} // namespace quillmer
