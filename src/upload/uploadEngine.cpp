#include "upload/uploadEngine.h"

#include "upload/fileReadError.h"
#include "upload/poolTask.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace quillmer::UploadEngine {

namespace {

constexpr qsizetype kBlockSize = 1 << 20;

struct DigestContext {
    DigestContext()
        : ctx(EVP_MD_CTX_new())
    {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    void update(const void* data, size_t size)
    {
        if (EVP_DigestUpdate(ctx, data, size) != 1)
            throw std::runtime_error("SHA-256 update failed");
    }

    QString finishHex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx, digest, &length) != 1)
            throw std::runtime_error("SHA-256 final failed");
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }

    EVP_MD_CTX* ctx;
};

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

QString sha256OfFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    FileDescriptor file(::open(encoded.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        throw FileReadError(path, errno);
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    DigestContext digest;
    const auto buffer = std::make_unique<char[]>(kBlockSize);
    for (;;) {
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

QCoro::Task<QString> sha256(QString path, QThreadPool* pool)
{
    return runOnPool(pool, [path = std::move(path)] { return sha256OfFile(path); });
}

QString sha256Hex(QByteArrayView bytes)
{
    DigestContext digest;
    digest.update(bytes.data(), size_t(bytes.size()));
    return digest.finishHex();
}

} // namespace quillmer::UploadEngine
