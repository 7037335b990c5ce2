#include "system/appUpdateService.h"

#include "platform/fileError.h"
#include "system/updateError.h"
#include "system/updateFetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <openssl/evp.h>

#include <memory>

namespace quillmer::AppUpdateService {
namespace {

// Letters, digits and "._+-" stay; every other character (a "/" above all) becomes "_".
QString safeFileNamePart(const QString& version)
{
    QString out;
    out.reserve(version.size());
    for (const QChar c : version) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'+' || c == u'-';
        out.append(kept ? c : u'_');
    }
    return out;
}

QString hexDigest(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

QString cacheFilePath(const QString& version, const UpdateEnvironment& environment)
{
    const QString folder = QDir::cleanPath(environment.cacheHome + QStringLiteral("/com.vantoq.quillmer/updates"));
    if (!QDir().mkpath(folder))
        throw FileError(FileError::Operation::write, folder, QStringLiteral("无法创建缓存目录"));
    const QString name = QStringLiteral("quillmer-") + safeFileNamePart(version) + QStringLiteral("-update.tar.gz");
    // "." and ".." alone cannot occur: the name always has the prefix and the suffix around them.
    return folder + u'/' + name;
}

bool verifySHA256(const QString& filePath, const QString& expectedHex)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileError::Operation::read, filePath, file.errorString());
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            throw FileError(FileError::Operation::read, filePath, file.errorString());
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), piece.constData(), size_t(n));
    }
    return hexDigest(context.get()) == expectedHex.toLower();
}

QCoro::Task<QString> download(AvailableUpdate update, std::function<void(double)> onProgress,
                              UpdateEnvironment environment)
{
    if (const auto reason = unsafeAddressReason(update))
        throw UpdateError(UpdateError::Kind::unsafeAddress, *reason);
    const QString target = cacheFilePath(update.manifest.version, environment);
    QFile::remove(target);

    // The body goes to a file of its own beside the cache file and takes the cache file's name
    // only once it is whole, so a broken transfer never leaves an image that looks finished.
    const QString partialPath = QFileInfo(target).absolutePath() + QStringLiteral("/quillmer-dl-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    auto partial = std::make_unique<QFile>(partialPath);
    if (!partial->open(QIODevice::WriteOnly))
        throw FileError(FileError::Operation::write, partialPath, partial->errorString());

    UpdateFetch::Progress progress = [onProgress](qint64 received, qint64 total) {
        const double fraction = total < 1 ? 0.0 : double(received) / double(total);
        if (onProgress)
            onProgress(std::clamp(fraction, 0.0, 1.0));
    };
    UpdateFetch fetch(environment.tls);
    const QUrl url = update.dmgURL;
    const std::chrono::milliseconds idle = std::chrono::seconds(60);
    QIODevice* sink = partial.get();
    HttpAnswer answer;
    try {
        answer = co_await fetch.save(url, idle, sink, progress);
    } catch (...) {
        partial->close();
        QFile::remove(partialPath);
        throw;
    }
    partial->close();
    if (answer.status < 200 || answer.status > 299) {
        QFile::remove(partialPath);
        throw UpdateError(UpdateError::Kind::downloadFailed, QStringLiteral("HTTP %1").arg(answer.status));
    }
    if (partial->error() != QFileDevice::NoError) {
        const QString reason = partial->errorString();
        QFile::remove(partialPath);
        throw FileError(FileError::Operation::write, partialPath, reason);
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partialPath);
        throw FileError(FileError::Operation::write, target, QStringLiteral("无法替换旧的更新包"));
    }
    if (!QFile::rename(partialPath, target)) {
        QFile::remove(partialPath);
        throw FileError(FileError::Operation::write, target, QStringLiteral("无法移动下载的更新包"));
    }

    const QString expected = update.expectedSha256();
    if (!expected.isEmpty() && !verifySHA256(target, expected)) {
        QFile::remove(target);
        throw UpdateError(UpdateError::Kind::checksumMismatch);
    }
    co_return target;
}

} // namespace quillmer::AppUpdateService
