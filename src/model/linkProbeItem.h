#pragma once

#include <QString>

#include <optional>

namespace quillmer {

// One row of a link probe: the control plane, one transport of the node, or one endpoint of the
// upload ticket. Lives in memory only.
struct LinkProbeItem {
    QString id;
    // "control", "transport", "ticket_endpoint"; other kinds are shown without a prefix.
    QString kind;
    // For a transport its name, such as "quic", "http2" or "sftp".
    QString name;
    QString endpoint;
    std::optional<QString> role;
    bool ok = false;
    std::optional<qint64> latencyMs;
    // The error, or why the row was skipped.
    std::optional<QString> detail;
    // The transport and endpoint uploads will use.
    bool selected = false;

    bool operator==(const LinkProbeItem&) const = default;

    // "控制面 · <name>", "传输 · QUIC", "ticket · <name>", or the name alone for other kinds.
    QString title() const;
};

} // namespace quillmer
