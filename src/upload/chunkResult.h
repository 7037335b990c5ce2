#pragma once

#include <QtGlobal>

namespace quillmer {

// One delivered chunk: its index, the bytes sent (0 for an index past the end of the file) and
// how long its successful request took.
struct ChunkResult {
    qint64 index = 0;
    qint64 bytes = 0;
    double seconds = 0;

    bool operator==(const ChunkResult&) const = default;
};

} // namespace quillmer
