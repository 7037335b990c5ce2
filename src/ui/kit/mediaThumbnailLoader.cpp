#include "ui/kit/mediaThumbnailLoader.h"

#include "base/poolShutdown.h"
#include "platform/mountWork.h"
#include "ui/kit/thumbnailSource.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <utility>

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

// Thumbnails are made a few at a time for each mount.
constexpr MountWork::Lane thumbnailLane{"thumbnails", 4};

struct MediaThumbnailLoader::Jobs {
    std::mutex lock;
    std::condition_variable changed;
    // Cleared when the loader goes: a job finishing later has no one to tell.
    MediaThumbnailLoader* owner = nullptr;
    // Set when the loader goes: a job not yet begun ends there.
    bool stop = false;
    // Jobs making a thumbnail now.
    int running = 0;
};

MediaThumbnailLoader::MediaThumbnailLoader(qint64 cacheBytes, QObject* parent)
    : QObject(parent)
    , m_jobs(std::make_shared<Jobs>())
    , m_cache(cacheBytes)
{
    m_jobs->owner = this;
}

MediaThumbnailLoader::~MediaThumbnailLoader()
{
    std::unique_lock guard(m_jobs->lock);
    // No one will see the thumbnails still to come: jobs not yet begun end at once.
    m_jobs->owner = nullptr;
    m_jobs->stop = true;
    // Jobs under way end before the loader does; once the application quits, only until its
    // deadline: one blocked in a file system that stops answering is left running (it shares
    // what it touches), and the quit ends the process without waiting for it.
    m_jobs->changed.wait_for(guard, PoolShutdown::timeLeft(), [this] { return m_jobs->running == 0; });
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
    std::shared_ptr<Jobs> jobs = m_jobs;
    std::function<std::optional<QImage>()> work = [jobs, r]() -> std::optional<QImage> {
        {
            const std::lock_guard guard(jobs->lock);
            if (jobs->stop)
                return std::nullopt;
            ++jobs->running;
        }
        // Every try decodes afresh: what failed may have missed its deadline on a busy machine,
        // or the file may be whole now.
        std::optional<QImage> image = produce(r);
        const std::lock_guard guard(jobs->lock);
        --jobs->running;
        jobs->changed.notify_all();
        return image;
    };
    QStringList paths;
    for (const std::optional<QString>& path : {r.preferredPath, r.fallbackPath}) {
        if (path && !path->isEmpty())
            paths.append(*path);
    }
    // What a job makes is posted to the loader while it lives. The lock keeps the loader alive
    // while the answer is posted; a loader destroyed later drops it with its other posted events.
    const auto post = [jobs](std::function<void(MediaThumbnailLoader*)> answer) {
        const std::lock_guard guard(jobs->lock);
        if (MediaThumbnailLoader* owner = jobs->owner)
            QMetaObject::invokeMethod(
                owner, [owner, answer] { answer(owner); }, Qt::QueuedConnection);
    };
    // A file whose mount does not answer shows as failed meanwhile; its picture still comes once
    // the mount answers. A job that is merely long (a big picture) is waited for.
    MountWork::run<std::optional<QImage>>(
        thumbnailLane, paths, std::move(work),
        [post, key, cacheKey = r.cacheKey](std::optional<std::optional<QImage>> made) {
            post([key, cacheKey, image = made.value_or(std::nullopt)](MediaThumbnailLoader* owner) {
                owner->finish(key, cacheKey, image);
            });
        },
        [post, key, cacheKey = r.cacheKey](MountWork::Delay delay) {
            if (delay == MountWork::Delay::silent)
                post([key, cacheKey](MediaThumbnailLoader* owner) { owner->markFailed(key, cacheKey); });
        });
}

void MediaThumbnailLoader::markFailed(const QString& slotKey, const QString& cacheKey)
{
    // A retry that fails again changes nothing on screen; announcing it would have painters
    // repaint and ask again at once, round and round.
    if (m_failed.contains(slotKey))
        return;
    m_failed.insert(slotKey);
    emit failed(cacheKey);
}

void MediaThumbnailLoader::finish(const QString& slotKey, const QString& cacheKey, const std::optional<QImage>& image)
{
    m_loading.remove(slotKey);
    if (!image) {
        markFailed(slotKey, cacheKey);
        return;
    }
    m_failed.remove(slotKey);
    m_cache.insert(slotKey, new QImage(*image), std::max<qint64>(image->sizeInBytes(), 1));
    emit ready(cacheKey);
}

} // namespace quillmer
