#pragma once

#include "node/lenientIntArray.h"
#include "node/nodeSessionEvent.h"
#include "node/sessionTransportInfo.h"

#include <QList>

namespace quillmer {

// The state of one upload session on a node: the reply of session creation, snapshot and
// completion, and the payload of every event of the session's event stream.
struct InboxSession {
    std::optional<bool> ok;
    std::optional<QString> session_id;
    std::optional<QString> state; // "complete" and "failed" are final
    std::optional<QString> result; // "already_present": the node holds the file, nothing to send
    std::optional<QString> stage;
    std::optional<double> progress;
    std::optional<qint64> chunk_size;
    std::optional<qint64> chunk_count;
    std::optional<LenientIntArray> received_chunks;
    std::optional<LenientIntArray> missing_chunks;
    std::optional<qint64> received_bytes;
    std::optional<qint64> size_bytes;
    std::optional<qint64> parallel_granted;
    std::optional<SessionTransportInfo> transport;
    std::optional<QString> expires_at;
    std::optional<QString> material_id;
    std::optional<QString> incoming_path;
    std::optional<QString> error;
    std::optional<QString> message;
    std::optional<QList<NodeSessionEvent>> events;
    std::optional<QString> updated_at;

    bool operator==(const InboxSession&) const = default;

    static InboxSession decode(const json::Reader& r);
};

} // namespace quillmer
