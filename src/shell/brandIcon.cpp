/*
 * Paints the mark at eight pixel sizes, each measure a fraction of the side, and gathers them in
 * one icon that is built on the first call and returned from then on.
 */
#include "shell/brandIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillmer::BrandIcon {

namespace {

QPixmap draw(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x6f, 0xde));
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);

    // Two frames behind, one in front.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRoundedRect(QRectF(s * 0.28, s * 0.16, s * 0.56, s * 0.40), s * 0.06, s * 0.06);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRoundedRect(QRectF(s * 0.22, s * 0.25, s * 0.56, s * 0.40), s * 0.06, s * 0.06);
    const QRectF front(s * 0.16, s * 0.36, s * 0.60, s * 0.44);
    QPainterPath frame;
    frame.addRoundedRect(front, s * 0.06, s * 0.06);
    const double hole = s * 0.06;
    for (int i = 0; i < 4; ++i) {
        // The holes start at 10, 34, 58 and 82 percent of the frame's width; each is 10 percent
        // wide, so the last ends at 92.
        const double x = front.left() + front.width() * (0.1 + i * 0.24);
        frame.addRect(QRectF(x, front.top() + hole * 0.6, hole, hole));
        frame.addRect(QRectF(x, front.bottom() - hole * 1.6, hole, hole));
    }
    // Odd-even filling leaves the squares inside the rounded frame unpainted, so the layers behind
    // show through them.
    frame.setFillRule(Qt::OddEvenFill);
    p.setBrush(Qt::white);
    p.drawPath(frame);
    return pixmap;
}

} // namespace

QIcon icon()
{
    static const QIcon mark = [] {
        QIcon built;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            built.addPixmap(draw(size));
        return built;
    }();
    return mark;
}

} // namespace quillmer::BrandIcon
