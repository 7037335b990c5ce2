/*
 * Paints the parts of a card onto the caller's painter and keeps no state between calls. The
 * badge's font derives from the base font passed in, and badge and tile colours come from the
 * palette. Painter settings are saved and restored around each piece, so pieces can be drawn in
 * any order. Wrapped text uses a layout to find the line breaks, then paints the lines itself.
 */
#include "ui/files/fileCardPainter.h"

#include "ui/files/fileGlyphs.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace quillmer::FileCardPainter {

// Text width plus 10 and font height plus 2: text 30 wide in a font 14 high gives 40 by 16.
// drawBadge measures with this too, so a badge placed by this size fits if the base font is the
// same.
std::optional<QSize> badgeSize(LocalUploadBadge badge, const QFont& base)
{
    const std::optional<QString> text = FileBrowserText::badgeText(badge);
    if (!text)
        return std::nullopt;
    const QFontMetrics fm(TypeScale::caption2(base, QFont::DemiBold));
    return QSize(fm.horizontalAdvance(*text) + 10, fm.height() + 2);
}

void drawBadge(QPainter& p, const QPoint& topLeft, LocalUploadBadge badge, const QFont& base, const QPalette& palette)
{
    const std::optional<QSize> size = badgeSize(badge, base);
    if (!size)
        return;
    const QRectF capsule(topLeft, *size);
    const double radius = capsule.height() / 2;
    const QColor color = UiTone::color(palette, FileBrowserText::badgeTone(badge));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor backing = palette.color(QPalette::Base);
    backing.setAlphaF(0.88);
    p.setBrush(backing);
    p.drawRoundedRect(capsule, radius, radius);
    QColor tint = color;
    tint.setAlphaF(0.18);
    p.setBrush(tint);
    p.drawRoundedRect(capsule, radius, radius);
    // A hairline of the tone keeps the grey pill of a queued file apart from a grey tile behind it.
    QColor edge = color;
    edge.setAlphaF(0.45);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half a unit of inset keeps the hairline inside the capsule:
    // 40 by 16 becomes 39 by 15, radius 7.5.
    const QRectF inner = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    p.setFont(TypeScale::caption2(base, QFont::DemiBold));
    p.setPen(color);
    p.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, *FileBrowserText::badgeText(badge));
    p.restore();
}

namespace {

QRectF centredSquare(const QRectF& rect, double side)
{
    return {rect.center().x() - side / 2, rect.center().y() - side / 2, side, side};
}

void fillTile(QPainter& p, const QRectF& rect, const QPalette& palette)
{
    QPainterPath tile;
    tile.addRoundedRect(rect, 8, 8);
    p.fillPath(tile, UiTone::faint(palette, 0.06));
}

} // namespace

void drawIconTile(QPainter& p, const QRectF& rect, LocalFileEntry::Kind kind, const QPalette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillTile(p, rect, palette);
    // About a third of the shorter side, held between 16 and 40: a side of 100 gives 34, and 120
    // gives 40 instead of 40.8.
    const double side = std::clamp(std::min(rect.width(), rect.height()) * 0.34, 16.0, 40.0);
    const FileGlyphs::Glyph glyph = kind == LocalFileEntry::Kind::folder ? FileGlyphs::Glyph::folderFill
                                                                         : FileGlyphs::Glyph::doc;
    FileGlyphs::draw(p, glyph, centredSquare(rect, side), UiTone::secondary(palette));
    p.restore();
}

void drawWrapped(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                 int maxLines)
{
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (int(lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the text breaks, so it is set before the line's length is read.
        line.setLineWidth(rect.width());
        // With maxLines 2, the first line is stored as wrapped and the second lands here; a
        // remainder that fits comes back from elidedText unchanged.
        if (int(lines.size()) == maxLines - 1) {
            // The last line takes the rest of the text, elided to fit.
            lines.append(fm.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideMiddle, rect.width()));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    p.save();
    p.setFont(font);
    p.setPen(color);
    for (int i = 0; i < lines.size(); ++i) {
        // Lines step down by the line spacing: top 100 and spacing 16 give 100 and 116. The rect's
        // height is not consulted, so the caller must leave room for maxLines.
        const QRect line(rect.left(), rect.top() + i * fm.lineSpacing(), rect.width(), fm.lineSpacing());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
    }
    p.restore();
}

} // namespace quillmer::FileCardPainter
