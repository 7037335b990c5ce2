/*
 * Computes card geometry without painting: how many columns fit, how tall a card is, and where its
 * parts go. For each kind of card, cardHeight() adds up the same paddings, gaps and text heights
 * that of() later walks through from top to bottom. The two must be changed together, or the
 * content no longer fills the card exactly.
 */
#include "ui/files/fileCardLayout.h"

#include "ui/kit/typeScale.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace quillmer {
namespace {

int lineSpacing(const QFont& font)
{
    return QFontMetrics(font).lineSpacing();
}
int nameLines(const QFont& font)
{
    return 2 * lineSpacing(TypeScale::caption(font));
}
int taskLine(const QFont& font)
{
    return QFontMetrics(TypeScale::caption2(font, QFont::DemiBold)).height() + 2;
}
int posterHeight(int width, double aspect)
{
    // The limits keep an aspect of zero from dividing by zero: below 0.1 the height stays at ten
    // times the width, and it is at least 1 px.
    return std::max(1, int(std::lround(width / std::max(0.1, aspect))));
}

} // namespace

CardColumns CardColumns::fit(int available, int minimum, int maximum, int spacing)
{
    CardColumns c;
    // Adding one spacing to the total pairs each column with a gap. For 700 px, a minimum of 160
    // and a spacing of 12, 712 / 172 gives 4 columns of (700 - 36) / 4 = 166 px.
    c.count = std::max(1, (available + spacing) / (minimum + spacing));
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner std::min.
    c.width = std::clamp((available - spacing * (c.count - 1)) / c.count, std::min(minimum, maximum), maximum);
    return c;
}

int GalleryCardLayout::cardHeight(int cardWidth, const QFont& font)
{
    const int inner = cardWidth - 2 * kPadding;
    return kPadding + inner + 6 + nameLines(font) + 6 + lineSpacing(TypeScale::caption2(font)) + 6 + 2 * taskLine(font)
        + kPadding;
}

GalleryCardLayout GalleryCardLayout::of(const QRect& card, const QFont& font)
{
    GalleryCardLayout l;
    l.card = card;
    const int x = card.left() + kPadding;
    const int w = card.width() - 2 * kPadding;
    int y = card.top() + kPadding;
    l.square = QRect(x, y, w, w);
    const int side = std::min(kThumb, w);
    // center() rounds down on an even width, and the + 1 makes up for it: a 100 px side in a 144
    // px square starts at 71 - 50 + 1 = 22, with 22 px left on both sides.
    l.thumbnail = QRect(l.square.center().x() - side / 2 + 1, l.square.center().y() - side / 2 + 1, side, side);
    y += w + 6;
    l.name = QRect(x, y, w, nameLines(font));
    y += l.name.height() + 6;
    l.size = QRect(x, y, w, lineSpacing(TypeScale::caption2(font)));
    y += l.size.height() + 6;
    l.task = QRect(x, y, w, 2 * taskLine(font));
    return l;
}

int WallCardLayout::cardHeight(int cardWidth, double posterAspect, const QFont& font)
{
    const int inner = cardWidth - 2 * kPadding;
    return kPadding + posterHeight(inner, posterAspect) + 8 + 2 * lineSpacing(TypeScale::caption(font, QFont::DemiBold))
        + 8 + 2 * lineSpacing(TypeScale::caption2(font)) + kPadding;
}

WallCardLayout WallCardLayout::of(const QRect& card, double posterAspect, const QFont& font)
{
    WallCardLayout l;
    l.card = card;
    const int x = card.left() + kPadding;
    const int w = card.width() - 2 * kPadding;
    int y = card.top() + kPadding;
    l.poster = QRect(x, y, w, posterHeight(w, posterAspect));
    y += l.poster.height() + 8;
    l.name = QRect(x, y, w, 2 * lineSpacing(TypeScale::caption(font, QFont::DemiBold)));
    y += l.name.height() + 8;
    l.subLine = QRect(x, y, w, 2 * lineSpacing(TypeScale::caption2(font)));
    return l;
}

} // namespace quillmer
