/*
 * Draws a piece by copying a pixmap kept per key and pixel ratio, which the callback fills on a
 * miss, and calls the callback on the target itself where a copy would not do.
 */
#include "ui/kit/paintedPieceCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace quillmer {

namespace {

bool whole(double v)
{
    return v == std::round(v);
}

} // namespace

PaintedPieceCache::PaintedPieceCache(qint64 maxBytes)
    : m_cache(maxBytes)
{
}

void PaintedPieceCache::draw(QPainter& p, const QRect& target, const QString& key,
                             const std::function<void(QPainter&, const QRect&)>& paint)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform& t = p.deviceTransform();
    const bool blits = whole(dpr) && t.type() <= QTransform::TxScale && t.m11() == dpr && t.m22() == dpr
        && whole(t.dx()) && whole(t.dy());
    const QSize pixels = target.size() * dpr;
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    // QCache deletes at once an object costing more than its limit, which would leave `piece`
    // dangling below. A 200x100 target at ratio 2 costs 400 * 200 * 4 = 320000 bytes.
    if (!blits || target.isEmpty() || bytes > m_cache.maxCost()) {
        paint(p, target);
        return;
    }
    const QString slot = key + u'@' + QString::number(dpr);
    QPixmap* piece = m_cache.object(slot);
    if (!piece) {
        piece = new QPixmap(pixels);
        piece->setDevicePixelRatio(dpr);
        piece->fill(Qt::transparent);
        {
            // The scope ends this painter before the pixmap it draws on is handed over and copied.
            QPainter q(piece);
            paint(q, QRect(QPoint(0, 0), target.size()));
        }
        m_cache.insert(slot, piece, bytes);
    }
    p.drawPixmap(target.topLeft(), *piece);
}

} // namespace quillmer
