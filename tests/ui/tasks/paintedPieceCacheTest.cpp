/*
 * Checks a cache of painted pieces from outside, by counting calls of the paint callback, looking
 * at the rectangle it receives and comparing pixels. The first test holds cached drawing against
 * the same card painted directly, at two device pixel ratios. The second changes the painter's
 * transform and checks when the cache steps aside and lets the callback paint in place.
 */
#include "ui/kit/paintedPieceCache.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmer {
namespace {

// A card-like piece: a translucent antialiased frame and a clipped tile inside it.
void paintCard(QPainter& p, const QRect& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20, 40), 1));
    p.setBrush(QColor(0, 90, 200, 26));
    // The half-pixel inset centres the 1-wide pen on the outermost pixels, so the frame stays
    // inside r and a copy of just that rectangle loses nothing.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QPainterPath clip;
    // For the 149 by 275 card this leaves a tile of 133 by 130 in the upper half.
    clip.addRoundedRect(QRectF(r.adjusted(8, 8, -8, -r.height() / 2)), 8, 8);
    p.setClipPath(clip);
    p.fillRect(r, QColor(0, 0, 0, 15));
    p.restore();
}

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The size is in logical units: at a ratio of 2 the image has 400 by 640 pixels, yet painters
// still address 200 by 320.
QImage canvas(double dpr)
{
    QImage image(QSize(200, 320) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0xf4, 0xf1, 0xea));
    return image;
}

TEST(PaintedPieceCacheTest, APieceLooksAsPaintedStraightAndIsPaintedOncePerKey)
{
    const QRect target(7, 6, 149, 275);
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QImage straight = canvas(dpr);
        {
            QPainter p(&straight);
            paintCard(p, target);
        }
        PaintedPieceCache cache;
        int painted = 0;
        const auto paint = [&](QPainter& q, const QRect& r) {
            ++painted;
            // The callback paints at the origin, not at the target, because the piece is composed
            // on its own before it is placed.
            EXPECT_EQ(r, QRect(QPoint(0, 0), target.size()));
            paintCard(q, r);
        };
        QImage first = canvas(dpr);
        QImage again = canvas(dpr);
        for (QImage* image : {&first, &again}) {
            QPainter p(image);
            cache.draw(p, target, QStringLiteral("card"), paint);
        }
        // Two draws under one key, one callback: the second image came from the stored copy.
        EXPECT_EQ(painted, 1);
        EXPECT_EQ(first, again);
        // Composed on a pixmap first, then over the canvas: the antialiased edges may round
        // differently by a step or two of 255, which no eye sees; a misplaced piece differs by far more.
        EXPECT_LE(largestDifference(straight, first), 2);
        // Four bytes per device pixel: 149 × 275 × 4 = 163,900 at ratio 1, and 298 × 550 × 4 =
        // 655,600 at ratio 2.
        EXPECT_EQ(cache.cachedBytes(), qint64(target.width() * dpr) * qint64(target.height() * dpr) * 4);

        // A new key paints again even though target and callback are unchanged.
        QImage other = canvas(dpr);
        QPainter p(&other);
        cache.draw(p, target, QStringLiteral("inspected card"), paint);
        EXPECT_EQ(painted, 2);
    }
}

TEST(PaintedPieceCacheTest, PaintsStraightWhereACopyWouldNotLandOnWholePixels)
{
    struct Case {
        const char* name;
        double scale;
        QPointF shift;
        bool cached;
    };
    // Under the 1.5 scale the target still falls on whole pixels (10 becomes 15, 60 becomes 90),
    // so that case shows that scaling alone is enough to bypass the cache.
    const Case cases[] = {
        {"whole shift", 1.0, QPointF(3, 4), true},
        {"half-pixel shift", 1.0, QPointF(0.5, 0), false},
        {"scaled by 1.5", 1.5, QPointF(0, 0), false},
    };
    const QRect target(10, 10, 60, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedPieceCache cache;
        QRect given;
        QImage image = canvas(1);
        QPainter p(&image);
        p.translate(c.shift);
        p.scale(c.scale, c.scale);
        cache.draw(p, target, QStringLiteral("piece"), [&](QPainter& q, const QRect& r) {
            given = r;
            paintCard(q, r);
        });
        // The rectangle reveals the path taken: the target itself when painted straight, one at
        // the origin when cached. This works because the target does not start at (0, 0).
        EXPECT_EQ(given == target, !c.cached);
        EXPECT_EQ(cache.cachedBytes() > 0, c.cached);
    }
}

} // namespace
} // namespace quillmer
