#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;

// Text styles and colours of the folder sheets and their target cards: the shared type scale
// (TypeScale) and tones (UiTone), relative to the widget's font and palette.
namespace quillmer::FolderSheetStyle {

QFont title2(const QFont& base);
QFont headline(const QFont& base);
QFont body(const QFont& base, int weight = QFont::Normal);
QFont callout(const QFont& base);
QFont caption(const QFont& base, int weight = QFont::Normal);
QFont caption2(const QFont& base, int weight = QFont::Normal);

// Text and glyph tones, each readable at 4.5:1 on the palette's window and base.
QColor accent(const QPalette& palette);
// Fills and strokes: the text colour at an opacity (the "primary colour at opacity x" of fills and strokes).
QColor primary(const QPalette& palette, double opacity);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor green(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);
// The fill of a control's box (the cards, the series box).
QColor controlBackground(const QPalette& palette);

// A plain-text label in a font and colour; `wraps` lets it take as many lines as it needs.
void style(QLabel& label, const QFont& font, const QColor& color, bool wraps);

} // namespace quillmer::FolderSheetStyle
