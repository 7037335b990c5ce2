#pragma once

#include <QtGlobal>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// The upload limits a node announces in its capabilities.
struct NodeLimits {
    std::optional<qint64> min_chunk_bytes;
    std::optional<qint64> max_chunk_bytes;
    std::optional<qint64> max_parallel;
    std::optional<qint64> session_ttl_sec;

    bool operator==(const NodeLimits&) const = default;

    static NodeLimits decode(const json::Reader& r);
};

} // namespace quillmer
