/*
 * Turns a path into a keyed loader request, maps what the loader holds under that key to a state,
 * and paints that state as a tile. The widget asks when it is shown or its path changes while
 * visible, then reads the state again when the loader signals the same key. A timer turns the busy
 * arc while the state is loading.
 */
#include "ui/files/localFileThumb.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmer {

namespace LocalFileThumb {

MediaThumbnailLoader::Request request(const QString& path, double pointSize, double devicePixelRatio)
{
    const QFileInfo info(path);
    // A missing file still gets a request, but its key carries neither time nor size and ends in
    // "|m:".
    if (!info.exists())
        return request(path, pointSize, devicePixelRatio, std::nullopt, std::nullopt);
    return request(path, pointSize, devicePixelRatio, info.lastModified(), info.size());
}

MediaThumbnailLoader::Request request(const QString& path, double pointSize, double devicePixelRatio,
                                      const std::optional<QDateTime>& modified, std::optional<qint64> size)
{
    QString stamp = modified && modified->isValid() ? QString::number(modified->toMSecsSinceEpoch()) : QString();
    if (size)
        stamp += QStringLiteral("|b:") + QString::number(*size);
    MediaThumbnailLoader::Request r;
    // Read as an image first whatever the extension; then the desktop thumbnail or a video frame.
    r.preferredPath = path;
    r.fallbackPath = path;
    r.pointSize = pointSize;
    r.devicePixelRatio = devicePixelRatio;
    // A time of 5000 ms and a size of 20 bytes end the key in "|m:5000|b:20". A size of 0 still
    // adds "|b:0", while an unknown size adds nothing, so both overloads share a cached picture
    // only when they are given the same values.
    r.cacheKey = MediaThumbnailLoader::cacheKey(path, pointSize) + QStringLiteral("|m:") + stamp;
    return r;
}

Look held(const MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& request)
{
    if (auto image = loader.cached(request.cacheKey, request.devicePixelRatio))
        return {State::ready, *image};
    if (loader.hasFailed(request.cacheKey, request.devicePixelRatio))
        return {State::failed, {}};
    return {State::loading, {}};
}

Look look(MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& request, bool retryFailed)
{
    if (auto image = loader.cached(request.cacheKey, request.devicePixelRatio))
        return {State::ready, *image};
    if (retryFailed) {
        // Reports loading without consulting the recorded failure; the caller gets the outcome
        // from held once the loader signals.
        loader.load(request);
        return {State::loading, {}};
    }
    // A failure keeps its tile while it is tried again, at most once per paint.
    loader.request(request);
    return held(loader, request);
}

void paint(QPainter& p, const QRectF& rect, const Look& look, const QPalette& palette, int busyStep)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(rect, 8, 8);
    p.fillPath(tile, UiTone::faint(palette, 0.06));
    const QPointF centre = rect.center();
    switch (look.state) {
    case State::ready: {
        p.setClipPath(tile);
        // The picture is scaled until it covers the tile and the clip cuts off the rest: 400 × 200
        // in a 100 × 100 tile becomes 200 × 100, losing 50 on the left and on the right.
        const QSizeF filled = QSizeF(look.image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(centre.x() - filled.width() / 2, centre.y() - filled.height() / 2, filled.width(),
                            filled.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, look.image);
        break;
    }
    case State::loading: {
        // A small turning arc, as a mini progress indicator.
        const double r = std::min(8.0, std::min(rect.width(), rect.height()) / 4);
        QPen pen(UiTone::secondary(palette), std::max(1.5, r / 4));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // turns the arc clockwise. Twelve steps of 30 degrees make a full turn, and at the
        // widget's 90 ms per step that takes 1.08 seconds.
        p.drawArc(ring, -(busyStep % 12) * 30 * 16, 270 * 16);
        break;
    }
    case State::failed: {
        // In a 120 × 120 tile the mark is 36 wide and 28.8 high, raised by 12.6 to leave room for
        // the caption. A 48 × 48 tile gets a mark 14.4 wide, centred, with no caption.
        const double side = std::min(std::min(rect.width(), rect.height()) * 0.3, 36.0);
        const bool caption = rect.height() >= 90 && rect.width() >= 90;
        const QPointF markCentre = caption ? centre - QPointF(0, side * 0.35) : centre;
        const QRectF frame(markCentre.x() - side / 2, markCentre.y() - side * 0.4, side, side * 0.8);
        QPen pen(UiTone::tertiary(palette), std::max(1.2, side / 16));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, side / 10, side / 10);
        p.drawLine(frame.topRight() + QPointF(side * 0.1, -side * 0.1),
                   frame.bottomLeft() + QPointF(-side * 0.1, side * 0.1));
        if (caption) {
            QFont font = TypeScale::caption2(p.font());
            p.setFont(font);
            p.setPen(UiTone::secondary(palette));
            const QRectF text(rect.left() + 4, frame.bottom() + 6, rect.width() - 8, QFontMetricsF(font).height());
            p.drawText(
                text, Qt::AlignHCenter | Qt::AlignTop,
                QFontMetrics(font).elidedText(QStringLiteral("无法生成缩略图"), Qt::ElideRight, int(text.width())));
        }
        break;
    }
    }
    p.restore();
}

} // namespace LocalFileThumb

// A null loader means the shared one. The loader is held in a QPointer, so start and follow must
// check it in case it was destroyed first.
LocalFileThumbView::LocalFileThumbView(const QString& path, int size, QWidget* parent, MediaThumbnailLoader* loader)
    : QWidget(parent)
    , m_loader(loader ? loader : &MediaThumbnailLoader::shared())
    , m_path(path)
    , m_size(size)
{
    setObjectName(QStringLiteral("localFileThumb"));
    m_busyTimer.setInterval(90);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        ++m_busyStep;
        update();
    });
    connect(m_loader, &MediaThumbnailLoader::ready, this, &LocalFileThumbView::follow);
    connect(m_loader, &MediaThumbnailLoader::failed, this, &LocalFileThumbView::follow);
}

void LocalFileThumbView::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_look = {};
    update();
    if (isVisible())
        start();
}

void LocalFileThumbView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start();
}

void LocalFileThumbView::start()
{
    if (!m_loader)
        return;
    // Built anew at each start, because the file's time and size or the screen's pixel ratio may
    // have changed since the last one.
    m_request = LocalFileThumb::request(m_path, m_size, devicePixelRatioF());
    m_look = LocalFileThumb::look(*m_loader, m_request, true);
    if (m_look.state == LocalFileThumb::State::loading)
        m_busyTimer.start();
    else
        m_busyTimer.stop();
    update();
}

void LocalFileThumbView::follow(const QString& cacheKey)
{
    if (!m_loader || cacheKey != m_request.cacheKey)
        return;
    // Uses held, not look: with retryFailed, look would answer a failure signal by starting
    // another load, and a broken file would be retried without end.
    m_look = LocalFileThumb::held(*m_loader, m_request);
    if (m_look.state != LocalFileThumb::State::loading)
        m_busyTimer.stop();
    update();
}

void LocalFileThumbView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    LocalFileThumb::paint(p, QRectF(rect()), m_look, palette(), m_busyStep);
}

} // namespace quillmer
