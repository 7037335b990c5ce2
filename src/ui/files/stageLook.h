#pragma once

#include <QColor>

class QWidget;

// The black stage of the consumer sheet and of the player: black in light and dark palettes
// alike, its texts white at 0.7 opacity (10:1 on the black).
namespace quillmer::StageLook {

QColor textColor();
// `widget` as a piece of the stage: its texts in the stage's text colour and its background, where
// it fills one, black; kept when the desktop's palette changes.
void dress(QWidget& widget);

} // namespace quillmer::StageLook
