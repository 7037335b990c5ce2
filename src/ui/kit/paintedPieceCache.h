#pragma once

#include <QCache>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;
class QRect;

namespace quillmer {

// Pieces of the painted task cards and rows kept as pixmaps: a card's frame, a thumbnail square
// with its tile, picture or glyph, play badge and border. The raster engine hands every fill of
// more than about a hundred scanlines (an antialiased shape as tall as a card) to Qt's thread pool
// and waits for it, which on a busy machine cost about a millisecond per card; a cached piece is
// one plain copy. Keys name everything that changes a piece's pixels, so nothing is invalidated;
// the cache is bounded by bytes. GUI thread only.
class PaintedPieceCache {
public:
    explicit PaintedPieceCache(qint64 maxBytes = 24ll << 20);

    // Paints the piece `key` into `target`: from the cache, else by `paint` (given the rectangle
    // to fill, at the origin of a transparent pixmap) into the cache first. Where a copy could
    // not land on whole device pixels (a fractional pixel ratio or offset, a scaled painter),
    // `paint` draws straight into `target` instead, as it would without the cache.
    void draw(QPainter& p, const QRect& target, const QString& key,
              const std::function<void(QPainter&, const QRect&)>& paint);
    qint64 cachedBytes() const { return m_cache.totalCost(); }

private:
    QCache<QString, QPixmap> m_cache;
};

} // namespace quillmer
