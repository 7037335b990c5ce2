#include "upload/uploadEngine.h"

#include "node/poolTask.h"
#include "upload/fileReadError.h"
#include "upload/sha256Digest.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quillmer::UploadEngine {

namespace {

constexpr qsizetype kBlockSize = 1 << 20;

struct FileDescriptor {
    explicit FileDescriptor(int value)
        : fd(value)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

} // namespace

QString sha256OfFile(const QString& path, const CancellationToken* cancel)
{
    const QByteArray encoded = QFile::encodeName(path);
    FileDescriptor file(::open(encoded.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        throw FileReadError(path, errno);
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    Sha256Digest digest;
    const auto buffer = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        if (cancel)
            cancel->throwIfCancelled();
        const ssize_t got = ::read(file.fd, buffer.get(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileReadError(path, errno);
        }
        if (got == 0)
            break;
        digest.update(buffer.get(), size_t(got));
    }
    return digest.finishHex();
}

QCoro::Task<QString> sha256(QString path, QThreadPool* pool, CancellationToken cancel)
{
    return runOnPool(pool,
                     [path = std::move(path), cancel = std::move(cancel)] { return sha256OfFile(path, &cancel); });
}

QString sha256Hex(QByteArrayView bytes)
{
    Sha256Digest digest;
    digest.update(bytes.data(), size_t(bytes.size()));
    return digest.finishHex();
}

} // namespace quillmer::UploadEngine
