#pragma once

#include "ui/kit/uiStyle.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;

// What the folder sheets and their target cards draw beyond the shared type scale and tones
// (TypeScale, UiTone): the box fill and their plain labels.
namespace quillmer::FolderSheetStyle {

// The fill of a control's box (the cards, the series box).
QColor controlBackground(const QPalette& palette);

// `role` as a text tone read on the control box's fill.
UiStyle::Tone onControl(UiTone::Role role);

// A plain-text label in a font; its colour is `tone` of the palette it stands on, set again
// whenever that palette changes (none: the palette's own text colour). `wraps` lets it take as
// many lines as it needs.
void style(QLabel& label, const QFont& font, const UiStyle::Tone& tone, bool wraps);

} // namespace quillmer::FolderSheetStyle
