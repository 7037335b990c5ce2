/*
 * Derives the text styles from the caller's font by multiplying its size and setting a weight, so
 * family and slant carry over. The monospace caption takes only its size from that font and the
 * rest from the system's fixed-width one.
 */
#include "ui/kit/typeScale.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace quillmer::TypeScale {
namespace {

// A QFont holds its size in points or in pixels and the unset one reads -1, so the factor goes to
// whichever is set. At 0.85, 10 pt gives 8.5 pt, 8 pt gives 6.8 and is raised to 7, and 13 px
// gives 11.05, rounded to 11.
QFont scaled(const QFont& base, double factor, int weight)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * factor));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(9, int(std::lround(base.pixelSize() * factor))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

QFont largeTitle(const QFont& base, int weight)
{
    return scaled(base, 2.2, weight);
}
QFont title2(const QFont& base, int weight)
{
    return scaled(base, 1.4, weight);
}
QFont headline(const QFont& base)
{
    return scaled(base, 1.0, QFont::DemiBold);
}
QFont body(const QFont& base, int weight)
{
    return scaled(base, 1.0, weight);
}
QFont callout(const QFont& base, int weight)
{
    return scaled(base, 0.95, weight);
}
QFont subheadline(const QFont& base, int weight)
{
    return scaled(base, 0.95, weight);
}
QFont caption(const QFont& base, int weight)
{
    return scaled(base, 0.9, weight);
}
QFont caption2(const QFont& base, int weight)
{
    return scaled(base, 0.85, weight);
}

QFont monospaceCaption(const QFont& base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.9));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(9, int(std::lround(base.pixelSize() * 0.9))));
    return font;
}

} // namespace quillmer::TypeScale
