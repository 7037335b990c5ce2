#pragma once

#include "model/syncTask.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace quillmer {

// The cached thumbnails of the task views. A task's thumbnail is its cover, else its video: an
// image file is decoded, anything else is looked up in the desktop's thumbnail cache, and a video
// gives one of its frames. Decoding runs on MountWork's threads, a few at a time for each mount,
// so a mount that stopped answering holds up no thumbnail elsewhere; results come back to the GUI
// thread into a cache bounded by bytes. A thumbnail whose mount does not answer reads as failed
// until its picture comes; a load is never started again while one is under way. GUI thread only.
class MediaThumbnailLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::optional<QString> preferredPath; // decoded as an image whatever its extension
        std::optional<QString> fallbackPath;
        double pointSize = 64;
        double devicePixelRatio = 1;
        QString cacheKey;
    };

    explicit MediaThumbnailLoader(qint64 cacheBytes = 96ll << 20, QObject* parent = nullptr);
    ~MediaThumbnailLoader() override;

    // The process's loader, for views that share one cache; it goes with the application
    // object, or before it with dropShared() (GUI thread only).
    static MediaThumbnailLoader& shared();
    static void dropShared();

    // "t:<ID>|c:<cover path>|cm:<cover mtime>|v:<video path>|m:<video mtime>|s:<points>" (the
    // times the task holds, so a changed file gets a fresh thumbnail) and "p:<path>|s:<points>",
    // points truncated.
    static QString cacheKey(const SyncTask& task, double pointSize);
    static QString cacheKey(const QString& path, double pointSize);

    // The cached image for the key at that pixel ratio, if any.
    std::optional<QImage> cached(const QString& cacheKey, double devicePixelRatio) const;
    // Starts loading unless the key (at that ratio) is cached or already under way; `ready` or
    // `failed` follows. A key that failed before is tried again and reads as not failed meanwhile.
    void load(const Request& request);
    // For painting, which asks on every paint: as load, but a key that failed stays failed while
    // it is tried again (a frame that missed its deadline on a busy machine, a copy still
    // growing), and failing again is not announced (no repaint asks again at once). A load
    // under way is not started twice and its result arrives through the event loop, so a key is
    // tried at most once per paint cycle.
    void request(const Request& request);
    bool hasFailed(const QString& cacheKey, double devicePixelRatio) const;
    // Forgets failures, so the next request tries every key again.
    void forgetFailures();
    qint64 cachedBytes() const { return m_cache.totalCost(); }

signals:
    void ready(const QString& cacheKey);
    // The key failed where it had not before.
    void failed(const QString& cacheKey);

private:
    static QString slot(const QString& cacheKey, double devicePixelRatio);
    void start(const Request& request, bool keepFailure);
    void finish(const QString& slotKey, const QString& cacheKey, const std::optional<QImage>& image);
    void markFailed(const QString& slotKey, const QString& cacheKey);

    // What the loader's jobs share with it: they may outlive it when it ends while the
    // application quits (a job blocked in a file system that stops answering).
    struct Jobs;
    std::shared_ptr<Jobs> m_jobs;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_loading;
    // Slots whose last try failed, or whose try under way waits for a mount that does not answer.
    QSet<QString> m_failed;
};

} // namespace quillmer
