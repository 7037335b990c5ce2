/*
 * Shows one file as a clickable square: its picture cropped to fill, a glyph when there is no file
 * or its load failed, three dots while it loads. Painting drives the loading: a paint that finds
 * no cached picture requests one, and the loader's signal for the same key schedules the next
 * paint. In privacy mode a placeholder is painted instead and the loader is not asked.
 */
#include "ui/kit/pathThumbnail.h"

#include "ui/kit/elidedLabel.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/uiTone.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillmer {
namespace {

// All parts scale with `r`, but the stroke stays at least 1 wide: a width of 28 gives 2, one of 10
// still gives 1. The painter's state is restored, so callers keep their pen and brush.
void drawPhotoGlyph(QPainter& p, const QRectF& r, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, std::max(1.0, r.width() / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.width() / 8, r.width() / 8);
    p.drawPolyline(QPolygonF{{r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.18},
                             {r.left() + r.width() * 0.4, r.top() + r.height() * 0.45},
                             {r.left() + r.width() * 0.6, r.top() + r.height() * 0.65},
                             {r.left() + r.width() * 0.72, r.top() + r.height() * 0.52},
                             {r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.18}});
    p.setBrush(color);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.3), r.width() / 12, r.width() / 12);
    p.restore();
}

} // namespace

PathThumbnail::PathThumbnail(MediaThumbnailLoader& loader, int side, PrivacySource& privacy, QWidget* parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_side(side)
    , m_privacy(privacy.isOn())
{
    connect(&privacy, &PrivacySource::changed, this, &PathThumbnail::setPrivacy);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // The key is worked out when the signal arrives, not when the load began, so a late result for
    // a file since replaced causes no repaint.
    const auto repaintIfMine = [this](const QString& key) {
        if (key == cacheKey())
            update();
    };
    connect(&loader, &MediaThumbnailLoader::ready, this, repaintIfMine);
    connect(&loader, &MediaThumbnailLoader::failed, this, repaintIfMine);
}

void PathThumbnail::setFile(const QString& path, bool isVideo)
{
    if (m_path == path && m_isVideo == isVideo)
        return;
    m_path = path;
    m_isVideo = isVideo;
    refreshToolTip();
    update();
}

void PathThumbnail::refreshToolTip()
{
    if (m_privacy)
        setToolTip(PrivacyThumbPlaceholder::toolTipText(m_isVideo));
    else
        setToolTip(m_path.isEmpty() ? QString() : ElidedLabel::plainToolTip(QStringLiteral("预览")));
}

void PathThumbnail::setPrivacy(bool on)
{
    if (m_privacy == on)
        return;
    m_privacy = on;
    // Must follow the assignment above, since the tooltip is chosen by m_privacy.
    refreshToolTip();
    // Leaving privacy mode loads again what failed before, as a fresh panel would.
    if (!on)
        m_loader.forgetFailures();
    update();
}

QString PathThumbnail::cacheKey() const
{
    return MediaThumbnailLoader::cacheKey(m_path, m_side);
}

void PathThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_privacy) {
        PrivacyThumbPlaceholder::paint(p, QRectF(0, 0, m_side, m_side), m_isVideo, m_isVideo, palette());
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_side, m_side);
    QPainterPath clip;
    clip.addRoundedRect(square, 8, 8);
    p.setClipPath(clip);
    p.fillRect(square, UiTone::faint(palette(), 0.06));
    // A side of 100 gives a glyph of 36; below about 39 the minimum of 14 applies.
    const double g = std::max(m_side * 0.36, 14.0);
    const QRectF glyph(square.center().x() - g / 2, square.center().y() - g / 2, g, g);
    const QColor ink = UiTone::secondary(palette());
    const auto drawGlyph = [&] {
        if (m_isVideo) {
            TaskPainter::drawFilmGlyph(p, glyph, ink);
        } else {
            drawPhotoGlyph(p, glyph, ink);
        }
    };
    if (m_path.isEmpty()) {
        drawGlyph();
    } else {
        const double dpr = devicePixelRatioF();
        const QString key = cacheKey();
        if (const auto image = m_loader.cached(key, dpr)) {
            const QSizeF src = image->size();
            // The larger ratio makes the picture cover the square, and the overhang is cut evenly
            // from both ends. With side 64 at ratio 2, a 256x144 picture gives max(0.5, 0.889), so
            // the crop is 144x144, starting at x = 56, y = 0.
            const double scale = std::max(m_side * dpr / src.width(), m_side * dpr / src.height());
            const QSizeF crop(m_side * dpr / scale, m_side * dpr / scale);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(square, *image,
                        QRectF((src.width() - crop.width()) / 2, (src.height() - crop.height()) / 2, crop.width(),
                               crop.height()));
        } else {
            // One that failed shows its glyph and is tried again as it paints.
            if (m_loader.hasFailed(key, dpr)) {
                drawGlyph();
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                for (int i = -1; i <= 1; ++i)
                    p.drawEllipse(QPointF(square.center().x() + i * 6, square.center().y()), 1.6, 1.6);
            }
            MediaThumbnailLoader::Request request;
            // The loader decodes a preferred path as an image whatever its extension, so a video
            // goes in as the fallback, where the desktop's thumbnail and then a frame are tried.
            if (m_isVideo) {
                request.fallbackPath = m_path;
            } else {
                request.preferredPath = m_path;
            }
            request.pointSize = m_side;
            request.devicePixelRatio = dpr;
            request.cacheKey = key;
            // Safe to repeat on each paint: the loader ignores a key already under way, and the
            // result arrives through the event loop, not inside this paint.
            m_loader.request(request);
        }
    }
    p.setClipping(false);
    p.setPen(QPen(UiTone::faint(palette(), 0.1), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, the line lies wholly inside the widget, covering 0 to 1 at
    // the left edge.
    p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void PathThumbnail::mouseReleaseEvent(QMouseEvent* event)
{
    // The release reaches the widget that took the press even when the pointer has left it, so
    // dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace quillmer
