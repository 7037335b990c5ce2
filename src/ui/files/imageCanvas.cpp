/*
 * Keeps one picture and paints it centred on a dark backdrop, working out its size and place
 * afresh on each paint.
 */
#include "ui/files/imageCanvas.h"

#include <QPainter>

namespace quillmer {

void ImageCanvas::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QRectF ImageCanvas::fittedRect(const QSizeF& imageSize, const QRectF& area)
{
    if (imageSize.isEmpty())
        return {};
    // A 200x100 picture in a 100x100 area becomes 100x50 with its top at 25; a smaller picture is
    // enlarged the same way.
    const QSizeF fitted = imageSize.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

void ImageCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.92 * 255)));
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fittedRect(QSizeF(m_image.size()) / m_image.devicePixelRatio(), QRectF(rect())), m_image);
}

} // namespace quillmer
