#pragma once

#include <QString>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// One step of a node's processing of an upload session.
struct NodeSessionEvent {
    qint64 ts = 0; // seconds since 1970-01-01 UTC
    std::optional<QString> stage;
    QString code;
    QString message;

    bool operator==(const NodeSessionEvent&) const = default;

    static NodeSessionEvent decode(const json::Reader& r);
};

} // namespace quillmer
