#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;

// What the folder sheets and their target cards draw beyond the shared type scale and tones
// (TypeScale, UiTone): the box fill and their plain labels.
namespace quillmer::FolderSheetStyle {

// The fill of a control's box (the cards, the series box).
QColor controlBackground(const QPalette& palette);

// A plain-text label in a font and colour; `wraps` lets it take as many lines as it needs.
void style(QLabel& label, const QFont& font, const QColor& color, bool wraps);

} // namespace quillmer::FolderSheetStyle
