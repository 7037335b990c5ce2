#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QSize>

namespace quillmer::test {

// A diagonal gradient from one colour to another: a picture that is plainly a picture in a
// rendered screen, and whose corners tell rotations and crops apart.
inline QImage gradientImage(const QColor& from, const QColor& to, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    return image;
}

// The gradient with a white ring, so a poster's crop shows in a card or on the stage.
inline QImage posterImage(const QColor& from, const QColor& to, QSize size)
{
    QImage image = gradientImage(from, to, size);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QRect(size.width() / 4, size.height() / 3, size.width() / 2, size.width() / 2));
    return image;
}

} // namespace quillmer::test
