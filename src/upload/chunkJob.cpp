/*
 * Reads and hashes one chunk's bytes, then delivers them through the context's sender with two
 * separate retry counts. read() turns an index into a byte range and fills a leased buffer through
 * readAndHash(). send() may run well after that, so it checks the file's length again before it
 * asks the limiter for quota. The hash made during the read travels with the chunk and serves each
 * attempt, so a retry never reads the file again.
 */
#include "upload/chunkJob.h"

#include "base/cancelToken.h"
#include "node/nodeInboxError.h"
#include "upload/cancellationToken.h"
#include "upload/chunkBuffers.h"
#include "upload/fileReadError.h"
#include "upload/sha256Digest.h"
#include "upload/uploadRateLimiter.h"
#include "upload/waitClock.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One debug line when a chunk's request starts and when it is acknowledged (off by default; the
// link benchmark's --trace turns it on to see chunks in flight over time).
Q_LOGGING_CATEGORY(lcChunkJob, "quillmer.upload.chunks", QtWarningMsg)

namespace quillmer::ChunkJob {

namespace {

// Tested with > after counting, so six 429 answers are waited out, while kMostAttempts is tested
// with >= and allows four tries with three waits.
constexpr int kMostRateLimited = 6;
constexpr int kMostAttempts = 4;
// Small enough to stay in the core's cache between the read and the hash, large enough that the
// reads cost little; also how often a cancel is seen.
constexpr qint64 kReadBlock = 256 * 1024;

// Made only once open() has succeeded, so it never closes -1; it covers the throws inside the read
// loop.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

NodeInboxError chunkError(qint64 index, const QString& what)
{
    return NodeInboxError::message(QStringLiteral("分片 ") + QString::number(index) + what);
}

// The file still reaches `end` bytes; fails as readAndHash() would on a file cut short before it.
void ensureFileHolds(const QString& path, qint64 index, qint64 end)
{
    // The read's descriptor is closed by now, so the path is looked up afresh; only the length is
    // compared, not the contents.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw FileReadError(path, errno);
    if (qint64(status.st_size) < end)
        throw chunkError(index, QStringLiteral(" 读取失败"));
}

double rateLimitedBackoff(int count)
{
    // The count starts at 1, so the bases are 1, 2, 4, 8, 16 and then 20 s, where 32 is capped.
    const double base = std::min(0.5 * std::pow(2.0, count), 20.0);
    // The random factor comes after the cap, so the longest wait is just under 24 s; it spreads
    // out jobs that were refused together.
    return base * (0.8 + 0.4 * QRandomGenerator::global()->generateDouble());
}

} // namespace

QString readAndHash(const QString& path, qint64 index, qint64 offset, qint64 length, QByteArray& buffer,
                    const CancellationToken& token)
{
    token.throwIfCancelled();
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileReadError(path, errno);
    const FileCloser closer{fd};
    buffer.resize(length);
    // Taken after the resize, which may move the storage.
    char* const data = buffer.data();
    Sha256Digest digest;
    qint64 got = 0;
    while (got < length) {
        token.throwIfCancelled();
        const qint64 want = std::min(length - got, kReadBlock);
        qint64 block = 0;
        while (block < want) {
            // The offset is explicit, so a short read simply continues at the byte after the last
            // one received.
            const ssize_t n = ::pread(fd, data + got + block, size_t(want - block), off_t(offset + got + block));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileReadError(path, errno);
            if (n == 0)
                throw chunkError(index, QStringLiteral(" 读取失败"));
            block += n;
        }
        // The block is full here: 600 KiB is hashed as 256, 256 and 88 KiB.
        digest.update(data + got, size_t(block));
        got += block;
    }
    return digest.finishHex();
}

PreparedChunk read(const Context& context, qint64 index, const CancellationToken& token)
{
    // With 8 MiB chunks of a 20 MiB file, index 2 starts at 16 MiB and has 4 MiB; index 3 gives -4
    // MiB and so an empty chunk.
    const qint64 offset = index * context.chunkSize;
    const qint64 length = std::min(context.fileSize - offset, context.chunkSize);
    if (length < 1)
        return PreparedChunk{index, ChunkBuffers::Lease(), QString()};
    PreparedChunk chunk{index, ChunkBuffers::Lease(context.buffers), QString()};
    chunk.sha256 = readAndHash(context.path, index, offset, length, chunk.buffer.bytes(), token);
    return chunk;
}

ChunkResult send(const Context& context, const PreparedChunk& chunk, const CancellationToken& token)
{
    const qint64 index = chunk.index;
    const QByteArray& data = chunk.bytes();
    const qint64 length = data.size();
    if (length < 1)
        return ChunkResult{index, 0, 0.001};
    ensureFileHolds(context.path, index, index * context.chunkSize + length);
    const double beforeLimiter = context.clock->monotonic();
    context.limiter->acquire(length, &token);
    const QString& sha256 = chunk.sha256;
    qCDebug(lcChunkJob, "sending %lld limiter_wait_ms=%.1f", static_cast<long long>(index),
            (context.clock->monotonic() - beforeLimiter) * 1000);

    int rateLimited = 0;
    int attempts = 0;
    for (;;) {
        // Restarted for each attempt, so the reported seconds leave out limiter waits, back-offs
        // and failed tries, which would distort the speeds the pass judges its limit by.
        const double started = context.clock->monotonic();
        try {
            context.send(index, data, sha256, token);
            const double seconds = context.clock->monotonic() - started;
            qCDebug(lcChunkJob, "acked %lld bytes=%lld seconds=%.3f attempts=%d", static_cast<long long>(index),
                    static_cast<long long>(length), seconds, attempts + rateLimited + 1);
            return ChunkResult{index, length, seconds};
        } catch (const Cancelled&) {
            // Caught first, so that the catch-all below does not count a cancel as a failed
            // attempt.
            throw;
        } catch (const NodeInboxError& error) {
            if (error.kind() != NodeInboxError::Kind::tooManyRequests) {
                if (++attempts >= kMostAttempts)
                    throw;
                context.clock->sleep(double(attempts), &token);
            } else {
                if (++rateLimited > kMostRateLimited)
                    throw chunkError(index, QStringLiteral(" 多次被限流（429）"));
                context.clock->sleep(rateLimitedBackoff(rateLimited), &token);
            }
        } catch (...) {
            // A request broken off by the cancel may surface as another exception; it is turned
            // into Cancelled instead of being retried.
            if (token.isCancelled())
                throw Cancelled();
            if (++attempts >= kMostAttempts)
                throw;
            context.clock->sleep(double(attempts), &token);
        }
        // Keeps a cancel that came during the back-off from starting another request.
        token.throwIfCancelled();
    }
}

} // namespace quillmer::ChunkJob
