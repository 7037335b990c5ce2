#include "upload/chunkJob.h"

#include "base/cancelToken.h"
#include "node/nodeInboxError.h"
#include "upload/cancellationToken.h"
#include "upload/fileReadError.h"
#include "upload/uploadEngine.h"
#include "upload/uploadRateLimiter.h"
#include "upload/waitClock.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace quillmer::ChunkJob {

namespace {

constexpr int kMostRateLimited = 6;
constexpr int kMostAttempts = 4;

NodeInboxError chunkError(qint64 index, const QString& what)
{
    return NodeInboxError::message(QStringLiteral("分片 ") + QString::number(index) + what);
}

double rateLimitedBackoff(int count)
{
    const double base = std::min(0.5 * std::pow(2.0, count), 20.0);
    return base * (0.8 + 0.4 * QRandomGenerator::global()->generateDouble());
}

} // namespace

QByteArray readChunk(const QString& path, qint64 index, qint64 offset, qint64 length)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileReadError(path, errno);
    QByteArray data(length, Qt::Uninitialized);
    qint64 got = 0;
    int readErrno = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data.data() + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readErrno = errno;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (readErrno != 0)
        throw FileReadError(path, readErrno);
    if (got != length)
        throw chunkError(index, QStringLiteral(" 读取失败"));
    return data;
}

ChunkResult run(const Context& context, qint64 index, const CancellationToken& token)
{
    const qint64 offset = index * context.chunkSize;
    const qint64 length = std::min(context.fileSize - offset, context.chunkSize);
    if (length < 1)
        return ChunkResult{index, 0, 0.001};

    const QByteArray data = readChunk(context.path, index, offset, length);
    const QString sha256 = UploadEngine::sha256Hex(data);
    context.limiter->acquire(length, &token);

    int rateLimited = 0;
    int attempts = 0;
    for (;;) {
        const double started = context.clock->monotonic();
        try {
            context.send(index, data, sha256, token);
            return ChunkResult{index, length, context.clock->monotonic() - started};
        } catch (const Cancelled&) {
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
            if (token.isCancelled())
                throw Cancelled();
            if (++attempts >= kMostAttempts)
                throw;
            context.clock->sleep(double(attempts), &token);
        }
        token.throwIfCancelled();
    }
}

} // namespace quillmer::ChunkJob
