#include "ui/kit/mediaThumbnailLoader.h"

#include "base/poolShutdown.h"
#include "ui/kit/thumbnailSource.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace quillmer {
namespace {

bool readable(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return false;
    const QFileInfo info(*path);
    return info.isFile() && info.isReadable();
}

// Cover first, then the fallback by its kind; runs on a worker thread.
std::optional<QImage> produce(const MediaThumbnailLoader::Request& r)
{
    const int maxPixel = ThumbnailSource::pixelBound(r.pointSize, r.devicePixelRatio);
    if (readable(r.preferredPath)) {
        if (auto image = ThumbnailSource::decodeImage(*r.preferredPath, maxPixel))
            return image;
    }
    if (!readable(r.fallbackPath))
        return std::nullopt;
    const QString ext = QFileInfo(*r.fallbackPath).suffix().toLower();
    if (ThumbnailSource::imageExtensions().contains(ext)) {
        if (auto image = ThumbnailSource::decodeImage(*r.fallbackPath, maxPixel))
            return image;
    }
    if (auto image = ThumbnailSource::cachedDesktopThumbnail(*r.fallbackPath, maxPixel))
        return image;
    if (ThumbnailSource::videoExtensions().contains(ext))
        return ThumbnailSource::videoFrame(*r.fallbackPath, maxPixel);
    return std::nullopt;
}

} // namespace

struct MediaThumbnailLoader::Jobs {
    std::mutex lock;
    // Cleared when the loader goes: a job finishing later has no one to tell.
    MediaThumbnailLoader* owner = nullptr;
    // Set when the loader goes: a job not yet begun, or between its steps, ends there.
    std::atomic_bool stop = false;
};

MediaThumbnailLoader::MediaThumbnailLoader(qint64 cacheBytes, QObject* parent)
    : QObject(parent)
    , m_jobs(std::make_shared<Jobs>())
    , m_pool(std::make_unique<QThreadPool>())
    , m_cache(cacheBytes)
{
    m_jobs->owner = this;
    // Decoding is short and bursty; a video frame holds its thread until it is decoded or its
    // deadline passes.
    m_pool->setMaxThreadCount(4);
}

MediaThumbnailLoader::~MediaThumbnailLoader()
{
    {
        const std::lock_guard guard(m_jobs->lock);
        m_jobs->owner = nullptr;
    }
    // No one will see the thumbnails still to come.
    m_jobs->stop = true;
    m_pool->clear();
    PoolShutdown::end(std::move(m_pool));
}

namespace {

MediaThumbnailLoader* sharedLoader = nullptr;

// Runs while the application object is being destroyed, before anything static: the loader
// waits for its threads there, so no decoding job outlives the application.
void dropSharedLoader()
{
    delete sharedLoader;
    sharedLoader = nullptr;
}

} // namespace

void MediaThumbnailLoader::dropShared()
{
    dropSharedLoader();
}

MediaThumbnailLoader& MediaThumbnailLoader::shared()
{
    if (!sharedLoader) {
        sharedLoader = new MediaThumbnailLoader();
        qAddPostRoutine(dropSharedLoader);
    }
    return *sharedLoader;
}

QString MediaThumbnailLoader::cacheKey(const SyncTask& task, double pointSize)
{
    const auto stamp = [](const std::optional<double>& mtime) {
        return mtime ? QString::number(*mtime, 'f', 3) : QString();
    };
    return QStringLiteral("t:") + task.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("|c:")
        + task.coverLocalPath.value_or(QString()) + QStringLiteral("|cm:") + stamp(task.coverLocalMtime)
        + QStringLiteral("|v:") + task.localPath + QStringLiteral("|m:") + stamp(task.localMtime)
        + QStringLiteral("|s:") + QString::number(qint64(pointSize));
}

QString MediaThumbnailLoader::cacheKey(const QString& path, double pointSize)
{
    return QStringLiteral("p:") + path + QStringLiteral("|s:") + QString::number(qint64(pointSize));
}

QString MediaThumbnailLoader::slot(const QString& cacheKey, double devicePixelRatio)
{
    return cacheKey + QStringLiteral("@") + QString::number(devicePixelRatio);
}

std::optional<QImage> MediaThumbnailLoader::cached(const QString& cacheKey, double devicePixelRatio) const
{
    if (const QImage* image = m_cache.object(slot(cacheKey, devicePixelRatio)))
        return *image;
    return std::nullopt;
}

bool MediaThumbnailLoader::hasFailed(const QString& cacheKey, double devicePixelRatio) const
{
    return m_failed.contains(slot(cacheKey, devicePixelRatio));
}

void MediaThumbnailLoader::forgetFailures()
{
    m_failed.clear();
}

void MediaThumbnailLoader::request(const Request& r)
{
    // A key that failed stays marked failed while it is tried again, so its painters keep their
    // glyph instead of flickering to "loading".
    start(r, hasFailed(r.cacheKey, r.devicePixelRatio));
}

void MediaThumbnailLoader::load(const Request& r)
{
    start(r, false);
}

void MediaThumbnailLoader::start(const Request& r, bool keepFailure)
{
    const QString key = slot(r.cacheKey, r.devicePixelRatio);
    if (m_cache.contains(key) || m_loading.contains(key))
        return;
    if (!keepFailure)
        m_failed.remove(key);
    m_loading.insert(key);
    m_pool->start([jobs = m_jobs, r, key] {
        if (jobs->stop)
            return;
        // Every try decodes afresh: what failed may have missed its deadline on a busy machine,
        // or the file may be whole now.
        std::optional<QImage> image = produce(r);
        // The lock keeps the loader alive while the answer is posted; a loader destroyed later
        // drops it with its other posted events.
        const std::lock_guard guard(jobs->lock);
        if (MediaThumbnailLoader* owner = jobs->owner)
            QMetaObject::invokeMethod(
                owner, [owner, key, cacheKey = r.cacheKey, image] { owner->finish(key, cacheKey, image); },
                Qt::QueuedConnection);
    });
}

void MediaThumbnailLoader::finish(const QString& slotKey, const QString& cacheKey, const std::optional<QImage>& image)
{
    m_loading.remove(slotKey);
    if (!image) {
        // A retry that fails again changes nothing on screen; announcing it would have painters
        // repaint and ask again at once, round and round.
        const bool known = m_failed.contains(slotKey);
        m_failed.insert(slotKey);
        if (!known)
            emit failed(cacheKey);
        return;
    }
    m_failed.remove(slotKey);
    m_cache.insert(slotKey, new QImage(*image), std::max<qint64>(image->sizeInBytes(), 1));
    emit ready(cacheKey);
}

} // namespace quillmer
