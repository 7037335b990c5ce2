/*
 * Paints the pieces of a task row with QPainter: thumbnail, transport badge, progress bar and
 * action circles. drawThumbnail chooses what to show from the view state, asks the loader for an
 * image that is not cached, and hands the painting to paintThumbnail through the piece cache. The
 * badge is measured and drawn by separate functions that must agree on font and padding. Functions
 * that change the painter's pen, brush or clip save it first and restore it, so callers can chain
 * them.
 */
#include "ui/kit/taskPainter.h"

#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/paintedPieceCache.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/taskViewState.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillmer::TaskPainter {

void drawFilmGlyph(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, std::max(1.0, r.width() / 14)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.width() / 8, r.width() / 8);
    const double hole = r.width() / 7;
    for (int i = 0; i < 3; ++i) {
        // The holes start at 20%, 50% and 80% of the height.
        const double y = r.top() + r.height() * (0.2 + 0.3 * i);
        p.fillRect(QRectF(r.left() + hole * 0.4, y, hole * 0.7, hole * 0.7), color);
        p.fillRect(QRectF(r.right() - hole * 1.1, y, hole * 0.7, hole * 0.7), color);
    }
    p.restore();
}

namespace {

void drawPlayTriangle(QPainter& p, const QPointF& centre, double side, const QColor& color)
{
    // The triangle points right and reaches 0.4 of `side` to the left of the centre and 0.6 to the
    // right: for a side of 10, from x-4 to x+6, 10 high.
    QPolygonF tri{{centre.x() - side * 0.4, centre.y() - side * 0.5},
                  {centre.x() + side * 0.6, centre.y()},
                  {centre.x() - side * 0.4, centre.y() + side * 0.5}};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tri);
    p.restore();
}

// What a thumbnail square shows inside its tile.
enum class ThumbnailContent { nothing, loading, glyph, image, privacyTile };

// The tile, its content, the play badge once loading ended and the border, filling `square`.
void paintThumbnail(QPainter& p, const QRect& square, ThumbnailContent content, const QImage& image,
                    const QPalette& palette, bool playBadge)
{
    // The placeholder draws its whole tile itself, so nothing below runs for it. It is told the
    // task is a video, which gives the film mark.
    if (content == ThumbnailContent::privacyTile) {
        PrivacyThumbPlaceholder::paint(p, QRectF(square), true, playBadge, palette);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(square), 8, 8);
    p.setClipPath(clip);
    p.fillRect(square, UiTone::faint(palette, 0.06));
    // The width serves as the edge for both directions, so `square` must have equal sides or the
    // image is stretched.
    const double side = square.width();
    // The glyph takes 28% of the side but at least 14 pixels: 28 for a side of 100, 14 for a side
    // of 40. This and the badge sizes below repeat the formulas of PrivacyThumbPlaceholder, so
    // change them together.
    const QRectF glyph(square.center().x() - std::max(side * 0.28, 14.0) / 2,
                       square.center().y() - std::max(side * 0.28, 14.0) / 2, std::max(side * 0.28, 14.0),
                       std::max(side * 0.28, 14.0));
    switch (content) {
    case ThumbnailContent::nothing:
    // Already handled by the early return; listed to keep the switch complete.
    case ThumbnailContent::privacyTile:
        break;
    case ThumbnailContent::loading:
        // Three small dots.
        p.setPen(Qt::NoPen);
        p.setBrush(UiTone::secondary(palette));
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(square.center().x() + i * 6, square.center().y()), 1.6, 1.6);
        break;
    case ThumbnailContent::glyph:
        drawFilmGlyph(p, glyph, UiTone::secondary(palette));
        break;
    case ThumbnailContent::image: {
        // Fill the square, keeping the aspect ratio, cropped to it.
        const QSizeF src = image.size();
        // The larger ratio makes the shorter edge of the image fill the square, and the excess of
        // the longer edge is cut equally at both ends. A 1920x1080 image in a square of 54 gives
        // max(0.028, 0.05) = 0.05, a crop of 54 / 0.05 = 1080, and a source starting at x = 420, y
        // = 0.
        const double scale = std::max(side / src.width(), side / src.height());
        const QSizeF crop(side / scale, side / scale);
        const QRectF source((src.width() - crop.width()) / 2, (src.height() - crop.height()) / 2, crop.width(),
                            crop.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(square), image, source);
        break;
    }
    }
    // A failed load counts as ended too, so the badge also lies over the film glyph.
    const bool loaded = content == ThumbnailContent::glyph || content == ThumbnailContent::image;
    if (playBadge && loaded) {
        const double d = std::max(side * 0.36, 18.0);
        const QPointF c = QRectF(square).center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawEllipse(c, d / 2, d / 2);
        drawPlayTriangle(p, c + QPointF(1, 0), std::max(side * 0.14, 7.0), Qt::white);
    }
    // The border is drawn without the rounded clip. Its path is moved in by half a pixel, so the
    // 1-pixel pen stays within the square.
    p.setClipping(false);
    p.setPen(QPen(UiTone::faint(palette, 0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.restore();
}

} // namespace

void drawThumbnail(QPainter& p, const QRect& square, const SyncTask& task, const TaskViewState& state,
                   const QWidget* widget, bool playBadge, PaintedPieceCache& pieces)
{
    const QPalette& palette = widget->palette();
    ThumbnailContent content = ThumbnailContent::nothing;
    QImage image;
    // Checked before the loader, so in privacy mode no image is looked up or requested. Without a
    // loader the content stays `nothing`, which paints the bare tile and border.
    if (state.privacyOn()) {
        content = ThumbnailContent::privacyTile;
    } else if (state.loader) {
        const double dpr = widget->devicePixelRatioF();
        const double side = square.width();
        // The same key goes to the lookup, the failure check and the request, so a finished load
        // is found again on a later paint.
        const QString key = MediaThumbnailLoader::cacheKey(task, side);
        if (const auto cached = state.loader->cached(key, dpr)) {
            content = ThumbnailContent::image;
            image = *cached;
        } else {
            // A thumbnail that failed (a video still being copied) is tried again as it paints.
            content = state.loader->hasFailed(key, dpr) ? ThumbnailContent::glyph : ThumbnailContent::loading;
            state.loader->request({task.coverLocalPath, task.localPath, side, dpr, key});
        }
    }
    // Every task without a picture shares one piece; a picture's piece follows its image.
    QString key = QStringLiteral("thumb:%1x%2:%3:%4:%5")
                      .arg(square.width())
                      .arg(square.height())
                      .arg(palette.color(QPalette::Text).rgba(), 0, 16)
                      .arg(int(playBadge))
                      .arg(int(content));
    // The image's own key changes with its pixels, so a replaced picture is not served from the
    // old piece. Anything new that alters what paintThumbnail draws must enter this key as well.
    if (content == ThumbnailContent::image)
        key += u':' + QString::number(image.cacheKey());
    // The lambda holds references to locals of this call, so it must not be kept beyond it.
    pieces.draw(p, square, key,
                [&](QPainter& q, const QRect& r) { paintThumbnail(q, r, content, image, palette, playBadge); });
}

QColor transportBadgeColor(const SyncTask& task, const QPalette& palette)
{
    // Compared in lower case, so "API" matches too. The name is tested first and wins over a
    // direct node transport.
    if (task.transportName && task.transportName->toLower() == QLatin1String("api")) {
        return UiTone::color(palette, UiTone::Role::orange);
    }
    if (task.isDirectNodeTransport())
        return UiTone::accent(palette);
    return UiTone::secondary(palette);
}

QSize transportBadgeSize(const SyncTask& task, const QFont& base)
{
    const QFontMetrics fm(TypeScale::caption2(base, QFont::DemiBold));
    // The padding is 6 pixels at each side and 2 above and below, as the text is drawn centred: a
    // title 30 wide in a font 13 high gives 42x17. The font must stay the one drawTransportBadge
    // sets, or the title no longer fits.
    return {fm.horizontalAdvance(task.transportBadgeTitle()) + 12, fm.height() + 4};
}

QRect drawTransportBadge(QPainter& p, const QPoint& topLeft, const SyncTask& task, const QFont& base,
                         const QPalette& palette)
{
    const QRect r(topLeft, transportBadgeSize(task, base));
    QColor color = transportBadgeColor(task, palette);
    QColor fill = color;
    // Scaled by the colour's own alpha, so a half-transparent colour gives a fill of 0.07. The
    // text colour below is worked out for the same 0.14 tint.
    fill.setAlphaF(0.14 * color.alphaF());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
    p.setFont(TypeScale::caption2(base, QFont::DemiBold));
    p.setPen(UiTone::onTint(color, 0.14, palette));
    p.drawText(r, Qt::AlignCenter, task.transportBadgeTitle());
    p.restore();
    return r;
}

void drawProgress(QPainter& p, const QRect& rect, double fraction, const QPalette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = rect.height() / 2.0;
    p.setBrush(UiTone::faint(palette, 0.1));
    p.drawRoundedRect(QRectF(rect), radius, radius);
    // Fractions outside the range draw as an empty or a full bar. At zero only the track is
    // painted.
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (f > 0) {
        p.setBrush(UiTone::accent(palette));
        // The filled part is at least as wide as it is high, so its round ends keep their shape:
        // on a bar 100 wide and 4 high, 0.01 fills 4 pixels, not 1, while 0.5 fills 50.
        p.drawRoundedRect(
            QRectF(rect.left(), rect.top(), std::max(rect.height() * 1.0, rect.width() * f), rect.height()), radius,
            radius);
    }
    p.restore();
}

void drawActionButton(QPainter& p, const QRect& rect, TaskRowText::Action action, const QPalette& palette,
                      bool pressedOrHovered)
{
    using TaskRowText::Action;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect);
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    p.setBrush(UiTone::faint(palette, pressedOrHovered ? 0.16 : 0.08));
    p.drawEllipse(r);
    const QColor ink = palette.color(QPalette::Text);
    // Half the nominal glyph extent, from which the glyphs below are scaled: 7.92 for a circle 22
    // wide.
    const double s = r.width() * 0.36;
    QPen pen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (action) {
    case Action::preview: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - s, c.y() - s * 0.75, 2 * s, 1.5 * s), 1.5, 1.5);
        drawPlayTriangle(p, c + QPointF(0.5, 0), s * 0.7, ink);
        break;
    }
    case Action::resume:
        drawPlayTriangle(p, c + QPointF(1, 0), s * 1.2, ink);
        break;
    case Action::pause:
        // Two bars placed evenly about the centre, from -0.6 to -0.2 and from 0.2 to 0.6 of `s`.
        p.fillRect(QRectF(c.x() - s * 0.6, c.y() - s * 0.65, s * 0.4, s * 1.3), ink);
        p.fillRect(QRectF(c.x() + s * 0.2, c.y() - s * 0.65, s * 0.4, s * 1.3), ink);
        break;
    case Action::cancel:
        p.setPen(pen);
        p.drawLine(QPointF(c.x() - s * 0.55, c.y() - s * 0.55), QPointF(c.x() + s * 0.55, c.y() + s * 0.55));
        p.drawLine(QPointF(c.x() + s * 0.55, c.y() - s * 0.55), QPointF(c.x() - s * 0.55, c.y() + s * 0.55));
        break;
    case Action::forceReupload: {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - s * 0.75, c.y() - s * 0.75, s * 1.5, s * 1.5);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 60 degrees and sweeps 280, leaving a gap of 80 at the right.
        p.drawArc(arc, 60 * 16, 280 * 16);
        // This is the arc's start point: with a radius of 0.75 s, cos 60° gives 0.375 s across and
        // sin 60° about 0.65 s up. Moving the start angle or radius means moving the arrow head
        // too.
        const QPointF tip(c.x() + s * 0.375, c.y() - s * 0.65);
        p.drawLine(tip, tip + QPointF(-s * 0.45, -s * 0.1));
        p.drawLine(tip, tip + QPointF(0.05 * s, s * 0.45));
        break;
    }
    // Actions without a glyph of their own, opening the details among them, get an "i": a stem
    // with a dot above.
    default: {
        p.setPen(pen);
        p.drawLine(QPointF(c.x(), c.y() - s * 0.1), QPointF(c.x(), c.y() + s * 0.65));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.55), 1.3, 1.3);
        break;
    }
    }
    p.restore();
}

} // namespace quillmer::TaskPainter
