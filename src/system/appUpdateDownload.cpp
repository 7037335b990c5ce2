#include "system/appUpdateService.h"

#include "platform/fileError.h"
#include "platform/mountWork.h"
#include "system/updateError.h"
#include "system/updateImageTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <exception>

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

// Removes what a download cut short by the client quitting left behind.
void removeStalePartials(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("quillmer-dl-*.part")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// The cache's files are made, removed and renamed in MountWork's lane of the cache folder's mount,
// never on the GUI thread nor Qt's global pool, one after another: a cache on a share that
// stopped answering holds up nothing else. The download fails saying so when the cache does not
// answer before anything was fetched; once the image is fetched, its rename is waited for, so
// what the download reports is what happened to the file.
constexpr MountWork::Lane cacheLane{"update cache", 1};

QString cacheFolder(const UpdateEnvironment& environment)
{
    return QDir::cleanPath(environment.cacheHome + QStringLiteral("/com.vantoq.quillmer/updates"));
}

} // namespace

QString cacheFilePath(const QString& version, const UpdateEnvironment& environment)
{
    const QString folder = cacheFolder(environment);
    if (!QDir().mkpath(folder))
        throw FileError(FileError::Operation::write, folder, QStringLiteral("无法创建缓存目录"));
    const QString name = QStringLiteral("quillmer-") + safeFileNamePart(version) + QStringLiteral("-update.tar.gz");
    // "." and ".." alone cannot occur: the name always has the prefix and the suffix around them.
    return folder + u'/' + name;
}

QCoro::Task<QString> download(AvailableUpdate update, std::function<void(double)> onProgress,
                              UpdateEnvironment environment)
{
    if (const auto reason = unsafeAddressReason(update))
        throw UpdateError(UpdateError::Kind::unsafeAddress, *reason);
    const QString folder = cacheFolder(environment);
    const MountWork::Lane lane = cacheLane;
    const QStringList paths{folder};
    constexpr auto write = FileError::Operation::write;
    const QString version = update.manifest.version;

    // Removing an image frees up to a gigabyte of blocks, which can take the disk a second
    // behind other writes: every removal and the final rename run in the cache's lane.
    // (Named lambdas: GCC 12 destroys temporaries of a co_await expression twice.)
    const auto prepare = [version, environment] {
        const QString target = cacheFilePath(version, environment);
        QFile::remove(target);
        removeStalePartials(QFileInfo(target).absolutePath());
        return target;
    };
    const QString target = co_await MountWork::attemptWhileAnswering(lane, paths, write, prepare);

    // The body goes to a file of its own beside the cache file and takes the cache file's name
    // only once it is whole, so a broken transfer never leaves an image that looks finished.
    const QString partialPath = folder + QStringLiteral("/quillmer-dl-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");

    UpdateImageTransfer::Progress progress = [onProgress](qint64 received, qint64 total) {
        const double fraction = total < 1 ? 0.0 : double(received) / double(total);
        if (onProgress)
            onProgress(std::clamp(fraction, 0.0, 1.0));
    };
    const QUrl url = update.dmgURL;
    const std::optional<QSslConfiguration> tls = environment.tls;
    const std::chrono::milliseconds idle = std::chrono::seconds(60);
    const qint64 maxBytes = environment.maxImageBytes;
    ImageTransfer transfer;
    std::exception_ptr failure;
    try {
        transfer = co_await UpdateImageTransfer::run(url, tls, partialPath, idle, maxBytes, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString expected = update.expectedSha256();
    const bool statusOk = !failure && transfer.status >= 200 && transfer.status <= 299;
    const bool digestOk = expected.isEmpty() || transfer.sha256 == expected.toLower();
    if (failure || !statusOk || !digestOk) {
        const auto discard = [partialPath] { return QFile::remove(partialPath); };
        co_await MountWork::await(lane, paths, discard);
        if (failure)
            std::rethrow_exception(failure);
        if (!statusOk)
            throw UpdateError(UpdateError::Kind::downloadFailed, QStringLiteral("HTTP %1").arg(transfer.status));
        throw UpdateError(UpdateError::Kind::checksumMismatch);
    }
    // The verified image takes the cache file's name; an empty text when it did.
    const auto keep = [partialPath, target]() -> QString {
        if (QFile::exists(target) && !QFile::remove(target)) {
            QFile::remove(partialPath);
            return QStringLiteral("无法替换旧的更新包");
        }
        if (!QFile::rename(partialPath, target)) {
            QFile::remove(partialPath);
            return QStringLiteral("无法移动下载的更新包");
        }
        return QString();
    };
    const QString problem = co_await MountWork::attempt(lane, paths, write, keep);
    if (!problem.isEmpty())
        throw FileError(FileError::Operation::write, target, problem);
    co_return target;
}

} // namespace quillmer::AppUpdateService
