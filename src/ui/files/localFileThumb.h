#pragma once

#include "ui/kit/mediaThumbnailLoader.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

namespace quillmer {

// The picture of one local image or video file in the file browser's cards and posters: the
// image itself, else the desktop's cached thumbnail, else a frame of the video. Loading goes
// through the task views' thumbnail loader, off the GUI thread; painting only draws what the
// loader already holds: the picture, a small busy mark while it loads, or a failure tile.
namespace LocalFileThumb {

enum class State { loading, ready, failed };

struct Look {
    State state = State::loading;
    QImage image;
};

// The loader request for `path` shown at `pointSize` points. The key carries the file's
// modification time and size, so a changed file is loaded again. Reads the file's status: call
// it when the path is set, not while painting.
MediaThumbnailLoader::Request request(const QString& path, double pointSize, double devicePixelRatio);
// The same with the modification time and size as a listing gave them (none: not known), asking
// the file system nothing: a listed directory's cards are built on the GUI thread.
MediaThumbnailLoader::Request request(const QString& path, double pointSize, double devicePixelRatio,
                                      const std::optional<QDateTime>& modified, std::optional<qint64> size);

// What the loader holds for the request, asking nothing.
Look held(const MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& request);
// What the loader holds for the request; starts a load when it holds nothing and none runs. A
// request that failed before is tried again: with `retryFailed` it shows as loading meanwhile,
// without (painting, which asks on every paint) it keeps its failure tile.
Look look(MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& request, bool retryFailed);

// The tile: a rounded square tinted with the text colour, holding the picture cropped to fill,
// a busy mark (turned by `busyStep`), or the failure mark with "无法生成缩略图" when there is
// room for it.
void paint(QPainter& painter, const QRectF& rect, const Look& look, const QPalette& palette, int busyStep = 0);

} // namespace LocalFileThumb

// One thumbnail tile as a widget of `size` × `size` points. Each time it is shown it asks again
// (a failure is retried, a cached picture shows at once); changing the path clears the old
// picture first.
class LocalFileThumbView : public QWidget {
    Q_OBJECT
public:
    LocalFileThumbView(const QString& path, int size, QWidget* parent = nullptr,
                       MediaThumbnailLoader* loader = nullptr);

    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    LocalFileThumb::State state() const { return m_look.state; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void follow(const QString& cacheKey);

    QPointer<MediaThumbnailLoader> m_loader;
    QString m_path;
    int m_size;
    MediaThumbnailLoader::Request m_request;
    LocalFileThumb::Look m_look;
    QTimer m_busyTimer;
    int m_busyStep = 0;
};

} // namespace quillmer
