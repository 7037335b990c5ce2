#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// One transport a node offers in its capabilities: "quic", "http2" or "sftp".
struct NodeTransport {
    QString name;
    qint64 priority = 0; // orders transports of the same name, smaller first
    QString endpoint; // base URL ("quic", "http2") or an sftp URL whose host and port are probed
    std::optional<QList<QString>> features;
    std::optional<qint64> max_parallel;
    std::optional<qint64> chunk_size;
    std::optional<QString> staging_dir;

    bool operator==(const NodeTransport&) const = default;

    static NodeTransport decode(const json::Reader& r);
};

} // namespace quillmer
