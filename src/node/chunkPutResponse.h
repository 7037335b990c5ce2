/*
 * Declares the decoded form of a node's answer to one chunk upload, with optional fields so that
 * an absent value stays distinct from false, zero or empty text.
 */
#pragma once

#include <QString>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// The reply of one chunk PUT.
struct ChunkPutResponse {
    std::optional<bool> ok;
    std::optional<qint64> index;
    std::optional<qint64> received_bytes;
    std::optional<qint64> received_chunks;
    std::optional<qint64> chunk_count;
    std::optional<QString> error;
    std::optional<QString> message;

    bool operator==(const ChunkPutResponse&) const = default;

    static ChunkPutResponse decode(const json::Reader& r);
};

} // namespace quillmer
