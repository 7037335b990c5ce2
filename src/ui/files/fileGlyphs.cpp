/*
 * Draws each glyph with QPainter calls whose coordinates are fractions of the target rectangle, so
 * one description serves all sizes. draw sets up a shared pen and an empty brush, then one switch
 * case strokes the shape, turning on the brush only where a part must be solid. at and box map
 * fractions to real coordinates, arrowHead and folderShape hold shapes that several glyphs use,
 * and icon renders what draw paints into a pixmap.
 */
#include "ui/files/fileGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace quillmer::FileGlyphs {
namespace {

QPointF at(const QRectF& r, double x, double y)
{
    return {r.left() + r.width() * x, r.top() + r.height() * y};
}
QRectF box(const QRectF& r, double x, double y, double w, double h)
{
    return {r.left() + r.width() * x, r.top() + r.height() * y, r.width() * w, r.height() * h};
}

// The angle is in degrees with y growing downwards: 0 points right, -90 up, 90 down. Each stroke
// runs back from the tip, turned 0.6 radians (about 34 degrees) to one side of that direction.
void arrowHead(QPainter& p, const QPointF& tip, double angle, double size)
{
    const double a = angle * M_PI / 180;
    p.drawLine(tip, tip - QPointF(std::cos(a - 0.6) * size, std::sin(a - 0.6) * size));
    p.drawLine(tip, tip - QPointF(std::cos(a + 0.6) * size, std::sin(a + 0.6) * size));
}

QPainterPath folderShape(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(at(r, 0.08, 0.25));
    path.lineTo(at(r, 0.38, 0.25));
    path.lineTo(at(r, 0.46, 0.35));
    path.lineTo(at(r, 0.92, 0.35));
    path.lineTo(at(r, 0.92, 0.82));
    path.lineTo(at(r, 0.08, 0.82));
    path.closeSubpath();
    return path;
}

} // namespace

void draw(QPainter& p, Glyph glyph, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke follows the size but stays at least 1: a 16-wide glyph gets about 1.45, and
    // widths of 11 or less get 1.
    const double w = std::max(1.0, r.width() / 11);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::folderFill:
        p.setBrush(color);
        p.drawPath(folderShape(r));
        break;
    case Glyph::folder:
        p.drawPath(folderShape(r));
        break;
    case Glyph::folderPlus:
        // The folder shrinks to 85% to make room for the plus: its lower right corner lands at
        // about (0.78, 0.75), where the two strokes cross.
        p.drawPath(folderShape(box(r, 0, 0.05, 0.85, 0.85)));
        p.drawLine(at(r, 0.78, 0.55), at(r, 0.78, 0.95));
        p.drawLine(at(r, 0.58, 0.75), at(r, 0.98, 0.75));
        break;
    case Glyph::film: {
        const QRectF f = box(r, 0.14, 0.18, 0.72, 0.64);
        p.drawRoundedRect(f, r.width() * 0.08, r.width() * 0.08);
        p.drawLine(at(r, 0.3, 0.18), at(r, 0.3, 0.82));
        p.drawLine(at(r, 0.7, 0.18), at(r, 0.7, 0.82));
        p.drawLine(at(r, 0.14, 0.5), at(r, 0.3, 0.5));
        p.drawLine(at(r, 0.7, 0.5), at(r, 0.86, 0.5));
        break;
    }
    case Glyph::photo:
        p.drawRoundedRect(box(r, 0.1, 0.2, 0.8, 0.6), r.width() * 0.08, r.width() * 0.08);
        p.drawPolyline(
            QPolygonF{at(r, 0.18, 0.72), at(r, 0.4, 0.48), at(r, 0.56, 0.64), at(r, 0.66, 0.54), at(r, 0.82, 0.72)});
        p.drawEllipse(at(r, 0.68, 0.36), r.width() * 0.06, r.width() * 0.06);
        break;
    case Glyph::doc: {
        QPainterPath path;
        path.moveTo(at(r, 0.22, 0.1));
        path.lineTo(at(r, 0.58, 0.1));
        path.lineTo(at(r, 0.78, 0.3));
        path.lineTo(at(r, 0.78, 0.9));
        path.lineTo(at(r, 0.22, 0.9));
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF{at(r, 0.58, 0.1), at(r, 0.58, 0.3), at(r, 0.78, 0.3)});
        break;
    }
    case Glyph::chevronRight:
        p.drawPolyline(QPolygonF{at(r, 0.38, 0.22), at(r, 0.64, 0.5), at(r, 0.38, 0.78)});
        break;
    case Glyph::chevronDown:
        p.drawPolyline(QPolygonF{at(r, 0.22, 0.38), at(r, 0.5, 0.64), at(r, 0.78, 0.38)});
        break;
    case Glyph::eye: {
        QPainterPath path;
        path.moveTo(at(r, 0.08, 0.5));
        // A quadratic curve reaches only halfway to its control point, so the lids lie at 0.29 and
        // 0.71 of the height, clear of the pupil, which spans 0.38 to 0.62 in a square.
        path.quadTo(at(r, 0.5, 0.08), at(r, 0.92, 0.5));
        path.quadTo(at(r, 0.5, 0.92), at(r, 0.08, 0.5));
        p.drawPath(path);
        p.drawEllipse(at(r, 0.5, 0.5), r.width() * 0.12, r.width() * 0.12);
        break;
    }
    case Glyph::arrowUpCircle:
        p.drawEllipse(box(r, 0.1, 0.1, 0.8, 0.8));
        p.drawLine(at(r, 0.5, 0.7), at(r, 0.5, 0.3));
        arrowHead(p, at(r, 0.5, 0.3), -90, r.width() * 0.2);
        break;
    case Glyph::arrowRightCircle:
        p.drawEllipse(box(r, 0.1, 0.1, 0.8, 0.8));
        p.drawLine(at(r, 0.3, 0.5), at(r, 0.7, 0.5));
        arrowHead(p, at(r, 0.7, 0.5), 0, r.width() * 0.2);
        break;
    case Glyph::circularArrows:
    case Glyph::refresh: {
        const QRectF c = box(r, 0.18, 0.18, 0.64, 0.64);
        if (glyph == Glyph::refresh) {
            // QPainter arcs count in sixteenths of a degree, counterclockwise from three o'clock.
            // This one runs from 60 to 350 degrees, and the head sits at its start: 0.5 + 0.32 *
            // cos 60 gives x = 0.66.
            p.drawArc(c, 60 * 16, 290 * 16);
            arrowHead(p, at(r, 0.66, 0.22), -30, r.width() * 0.18);
        } else {
            p.drawArc(c, 20 * 16, 140 * 16);
            p.drawArc(c, 200 * 16, 140 * 16);
            // The arcs end at 160 and 340 degrees; the heads sit near those ends, pointing down on
            // the left and up on the right.
            arrowHead(p, at(r, 0.22, 0.4), 100, r.width() * 0.16);
            arrowHead(p, at(r, 0.78, 0.6), -80, r.width() * 0.16);
        }
        break;
    }
    case Glyph::ellipsisCircle:
        p.drawEllipse(box(r, 0.1, 0.1, 0.8, 0.8));
        // The brush is set only after the outer circle is drawn, which keeps that circle hollow
        // while the dots are solid.
        p.setBrush(color);
        for (double x : {0.32, 0.5, 0.68})
            p.drawEllipse(at(r, x, 0.5), r.width() * 0.04, r.width() * 0.04);
        break;
    case Glyph::playRect:
        p.drawRoundedRect(box(r, 0.1, 0.2, 0.8, 0.6), r.width() * 0.08, r.width() * 0.08);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{at(r, 0.43, 0.38), at(r, 0.62, 0.5), at(r, 0.43, 0.62)});
        break;
    case Glyph::wall:
        p.drawRoundedRect(box(r, 0.22, 0.1, 0.68, 0.55), r.width() * 0.06, r.width() * 0.06);
        p.drawPolyline(QPolygonF{at(r, 0.1, 0.28), at(r, 0.1, 0.8), at(r, 0.72, 0.8)});
        p.setBrush(color);
        p.drawPolygon(QPolygonF{at(r, 0.5, 0.26), at(r, 0.66, 0.375), at(r, 0.5, 0.49)});
        break;
    case Glyph::search:
        p.drawEllipse(box(r, 0.15, 0.15, 0.5, 0.5));
        p.drawLine(at(r, 0.58, 0.58), at(r, 0.85, 0.85));
        break;
    case Glyph::trash:
        p.drawLine(at(r, 0.18, 0.26), at(r, 0.82, 0.26));
        p.drawPolyline(QPolygonF{at(r, 0.38, 0.26), at(r, 0.42, 0.14), at(r, 0.58, 0.14), at(r, 0.62, 0.26)});
        p.drawPolyline(QPolygonF{at(r, 0.26, 0.26), at(r, 0.3, 0.88), at(r, 0.7, 0.88), at(r, 0.74, 0.26)});
        break;
    case Glyph::list:
        for (int i = 0; i < 3; ++i) {
            const double y = 0.25 + 0.25 * i;
            const double x = i == 0 ? 0.12 : 0.3;
            // The round pen cap turns the point into a dot. Rows two and three start at 0.3
            // instead of 0.12, so they read as indented under the first.
            p.drawPoint(at(r, x, y));
            p.drawLine(at(r, x + 0.14, y), at(r, 0.88, y));
        }
        break;
    case Glyph::grid:
        for (int i = 0; i < 2; ++i) {
            // Cells start at 0.15 and 0.53 and are 0.3 wide, leaving a gap of 0.08. The corner
            // radius of 1 does not scale.
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(box(r, 0.15 + 0.38 * i, 0.15 + 0.38 * j, 0.3, 0.3), 1, 1);
        }
        break;
    }
    p.restore();
}

QIcon icon(Glyph glyph, const QColor& color, int side)
{
    // With side 16 the pixmap has 32 x 32 pixels and a ratio of 2, so the painter still works in
    // 16 x 16 logical units. The ratio must be set before the painter is opened.
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap holds undefined content, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p, glyph, QRectF(0, 0, side, side), color);
    p.end();
    return QIcon(pm);
}

} // namespace quillmer::FileGlyphs
