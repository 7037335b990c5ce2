#pragma once

#include "upload/chunkBuffers.h"

#include <QString>

namespace quillmer {

// One chunk of a chunked upload read into memory with its SHA-256, waiting to be sent. Holds its
// buffer on loan until it is destroyed. An index past the end of the file has no bytes.
struct PreparedChunk {
    qint64 index = 0;
    ChunkBuffers::Lease buffer;
    QString sha256;

    const QByteArray& bytes() const { return buffer.bytes(); }
};

} // namespace quillmer
