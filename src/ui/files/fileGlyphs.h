#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace quillmer {

// The browser's small line icons, drawn in code in a colour of the palette, so they need no icon
// theme and follow light and dark palettes.
namespace FileGlyphs {

enum class Glyph {
    folderFill,
    film,
    photo,
    doc,
    chevronRight,
    chevronDown,
    eye,
    arrowUpCircle,
    circularArrows,
    arrowRightCircle,
    folder,
    ellipsisCircle,
    playRect,
    search,
    refresh,
    folderPlus,
    trash,
    list,
    grid,
    wall,
};

void draw(QPainter& p, Glyph glyph, const QRectF& rect, const QColor& color);
// The glyph as an icon of `side` points (drawn at twice the pixels).
QIcon icon(Glyph glyph, const QColor& color, int side = 16);

} // namespace FileGlyphs
} // namespace quillmer
