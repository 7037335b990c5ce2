/*
 * Draws the tile that stands in for a thumbnail in privacy mode: a faint rounded square, a film or
 * photo glyph and, for videos on request, a play badge. The widget's `paintEvent` only passes its
 * fields to `paint`, which takes all it needs as arguments and uses no member fields. Colours come
 * from the palette except for the badge's black and white.
 */
#include "ui/kit/privacyThumbPlaceholder.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillmer {

namespace {

constexpr double cornerRadius = 8;

// A film frame: a rounded body with sprocket holes along both long edges.
void paintFilm(QPainter& p, const QRectF& box, const QColor& colour)
{
    const QRectF body(box.left(), box.top() + box.height() * 0.15, box.width(), box.height() * 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath frame;
    frame.addRoundedRect(body, body.height() * 0.12, body.height() * 0.12);
    const double hole = body.height() * 0.13;
    // The holes start at 0.12, 0.35, 0.58 and 0.81 of the width. For a box of 40 the body is 28
    // high and a hole 3.64 wide, so the last one ends near 36, still inside the body.
    for (int i = 0; i < 4; ++i) {
        const double x = body.left() + body.width() * (0.12 + i * 0.23);
        frame.addRect(QRectF(x, body.top() + hole * 0.6, hole, hole));
        frame.addRect(QRectF(x, body.bottom() - hole * 1.6, hole, hole));
    }
    // A point in a hole lies inside both the body and the hole's rectangle, an even count, so it
    // stays unpainted and the tile shows through.
    frame.setFillRule(Qt::OddEvenFill);
    p.drawPath(frame);
}

// A photo: a frame with a mountain and a sun.
void paintPhoto(QPainter& p, const QRectF& box, const QColor& colour)
{
    const QRectF body(box.left(), box.top() + box.height() * 0.12, box.width(), box.height() * 0.76);
    p.setBrush(Qt::NoBrush);
    // The line scales with the glyph but never gets thinner than 1.5: a box of 40 gives 3.2, one
    // of 10 would give 0.8 and gets 1.5.
    p.setPen(QPen(colour, qMax(1.5, box.width() * 0.08)));
    p.drawRoundedRect(body, body.height() * 0.12, body.height() * 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF mountain;
    mountain << QPointF(body.left() + body.width() * 0.15, body.bottom() - body.height() * 0.18)
             << QPointF(body.left() + body.width() * 0.42, body.top() + body.height() * 0.4)
             << QPointF(body.left() + body.width() * 0.62, body.bottom() - body.height() * 0.35)
             << QPointF(body.left() + body.width() * 0.72, body.top() + body.height() * 0.55)
             << QPointF(body.right() - body.width() * 0.12, body.bottom() - body.height() * 0.18);
    p.drawPolygon(mountain);
    const double sun = body.height() * 0.2;
    p.drawEllipse(QRectF(body.right() - body.width() * 0.32, body.top() + body.height() * 0.18, sun, sun));
}

} // namespace

PrivacyThumbPlaceholder::PrivacyThumbPlaceholder(int size, bool isVideo, bool showPlayBadge, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_isVideo(isVideo)
    , m_showPlayBadge(showPlayBadge)
{
    setFixedSize(size, size);
    setToolTip(toolTipText(isVideo));
    // Reads back the tooltip, so it must follow the line that sets it.
    setAccessibleName(toolTip());
}

QString PrivacyThumbPlaceholder::toolTipText(bool isVideo)
{
    return isVideo ? QStringLiteral("脱敏模式：点击可播放") : QStringLiteral("脱敏模式：不显示图片");
}

void PrivacyThumbPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_isVideo, m_showPlayBadge, palette());
}

void PrivacyThumbPlaceholder::paint(QPainter& p, const QRectF& rect, bool isVideo, bool showPlayBadge,
                                    const QPalette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the glyph and badge sizes, while the tile itself fills the whole
    // rectangle.
    const double size = std::min(rect.width(), rect.height());
    const QColor primary = palette.color(QPalette::WindowText);
    // Half a pixel in on each side, so the 1-wide outline centred on this edge stays within
    // `rect`.
    const QRectF tile = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(tile, cornerRadius, cornerRadius);
    // Intersected rather than replaced, so a clip the caller has set still bounds the fill and the
    // glyph.
    p.setClipPath(outline, Qt::IntersectClip);

    QColor fill = primary;
    fill.setAlphaF(0.06f);
    p.fillPath(outline, fill);

    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const double symbol = symbolSize(size);
    const QPointF centre = rect.center();
    const QRectF symbolBox(centre - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol));
    if (isVideo)
        paintFilm(p, symbolBox, secondary);
    else
        paintPhoto(p, symbolBox, secondary);

    if (isVideo && showPlayBadge) {
        const double badge = badgeDiameter(size);
        p.setPen(Qt::NoPen);
        // The alpha is cut to a whole number: 255 * 0.45 = 114.75 becomes 114.
        p.setBrush(QColor(0, 0, 0, int(255 * 0.45)));
        p.drawEllipse(centre, badge / 2, badge / 2);
        const double play = playSymbolSize(size);
        // Moved right by 1 as part of centring the triangle by eye. With `play` at 20 its left
        // edge is 7 left of the centre and its point 13 right, 10 reaching up and down.
        const QPointF tip = centre + QPointF(1, 0);
        QPolygonF triangle;
        triangle << tip + QPointF(-play * 0.4, -play / 2) << tip + QPointF(play * 0.6, 0)
                 << tip + QPointF(-play * 0.4, play / 2);
        p.setBrush(Qt::white);
        p.drawPolygon(triangle);
    }

    // The clip runs along the middle of the outline and would cut off the outer half of the line.
    // `restore` brings the caller's clip, pen and brush back.
    p.setClipping(false);
    QColor line = primary;
    line.setAlphaF(0.10f);
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

} // namespace quillmer
