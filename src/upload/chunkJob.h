#pragma once

#include "upload/chunkResult.h"
#include "upload/preparedChunk.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace quillmer {

class CancellationToken;
class ChunkBuffers;
class UploadRateLimiter;
class WaitClock;

// One chunk of a chunked upload, in two steps run on worker threads: read exactly its bytes while
// hashing them (possibly ahead of its turn, while earlier chunks are sent), then wait for the
// rate limiter once and send, retrying on failure.
namespace ChunkJob {

// Sends one chunk (blocking). Throws NodeInboxError::tooManyRequests for an HTTP 429, Cancelled
// when the token fires, anything else for other failures.
using Sender =
    std::function<void(qint64 index, const QByteArray& data, const QString& sha256, const CancellationToken& token)>;

// What the jobs of one pass share.
struct Context {
    QString path;
    qint64 chunkSize = 0;
    qint64 fileSize = 0;
    UploadRateLimiter* limiter = nullptr;
    WaitClock* clock = nullptr;
    Sender send;
    // Where a job borrows its chunk's buffer; none: a fresh one per chunk.
    std::shared_ptr<ChunkBuffers> buffers;
};

// Reads chunk `index` into a buffer borrowed from the context's pool with readAndHash(); an index
// past the end of the file gives a chunk without bytes.
PreparedChunk read(const Context& context, qint64 index, const CancellationToken& token);

// Sends a chunk made by read(). First checks that the file still holds the chunk's bytes, so a
// file cut short after the chunk was read fails here as a read at this moment would (the message
// error "分片 <i> 读取失败", or FileReadError when the file is gone). Retries: an HTTP 429 waits
// min(0.5 × 2^k, 20) s × a random factor in [0.8, 1.2] before retry k and fails on the 7th; any
// other failure waits 1, 2, 3 s and the 4th fails with that error. The two counts are kept apart.
// A cancel ends any wait at once and throws Cancelled. A chunk without bytes sends nothing.
ChunkResult send(const Context& context, const PreparedChunk& chunk, const CancellationToken& token);

// Reads exactly the chunk's bytes into `buffer` (resized to them, keeping its allocation) and
// returns their SHA-256, hashing each block right after reading it. Checks `token` before every
// block and throws Cancelled once it fires. Throws FileReadError, or the message error
// "分片 <i> 读取失败" when the file holds fewer bytes than the chunk needs.
QString readAndHash(const QString& path, qint64 index, qint64 offset, qint64 length, QByteArray& buffer,
                    const CancellationToken& token);

} // namespace ChunkJob

} // namespace quillmer
