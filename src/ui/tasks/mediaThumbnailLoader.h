#pragma once

#include "model/syncTask.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace quillmer {

// The cached thumbnails of the task views. A task's thumbnail is its cover, else its video: an
// image file is decoded, anything else is looked up in the desktop's thumbnail cache, and a video
// gives one of its frames. Decoding runs on the loader's own threads; results come back to the
// GUI thread into a cache bounded by bytes. GUI thread only.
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
    // object (GUI thread only).
    static MediaThumbnailLoader& shared();

    // "t:<ID>|c:<cover path>|v:<video path>|s:<points>" and "p:<path>|s:<points>", points truncated.
    static QString cacheKey(const SyncTask& task, double pointSize);
    static QString cacheKey(const QString& path, double pointSize);

    // The cached image for the key at that pixel ratio, if any.
    std::optional<QImage> cached(const QString& cacheKey, double devicePixelRatio) const;
    // Starts loading unless the key (at that ratio) is cached or already under way; `ready` or
    // `failed` follows. A key that failed before is tried again.
    void load(const Request& request);
    // As load, but a key whose last load failed is not tried again (painting asks on every frame).
    void request(const Request& request);
    bool hasFailed(const QString& cacheKey, double devicePixelRatio) const;
    // Forgets failures, so the next request tries every key again.
    void forgetFailures();
    qint64 cachedBytes() const { return m_cache.totalCost(); }

signals:
    void ready(const QString& cacheKey);
    void failed(const QString& cacheKey);

private:
    static QString slot(const QString& cacheKey, double devicePixelRatio);
    void finish(const QString& slotKey, const QString& cacheKey, const std::optional<QImage>& image);

    QThreadPool m_pool;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

} // namespace quillmer
