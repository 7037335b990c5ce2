#pragma once

#include "ui/kit/uiTone.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace quillmer {

// The shared tones (UiTone) and plain texts applied to labels, icons and tooltips.
namespace UiStyle {

// A label's tone follows its parent's palette: set again whenever that palette changes (light
// and dark), each tone readable at 4.5:1 on it.
void setTone(QLabel& label, UiTone::Role tone);
// A tone made from the palette the label stands on (a tone raised on a box's own fill, say).
using Tone = std::function<QColor(const QPalette&)>;
void setTone(QLabel& label, Tone tone);

// `icon`'s shape filled with `color` (a destructive item's red), `edge` points square.
QIcon tinted(const QIcon& icon, const QColor& color, int edge);

// A folder outline with a plus at its lower right, drawn in `color` (the add-folder symbol).
QIcon folderPlusIcon(const QColor& color, int edge);

// A label for texts from users, files and servers: never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent);
// A tooltip that shows `text` as written (Qt would guess rich text); none for an empty text.
QString plainToolTip(const QString& text);

} // namespace UiStyle

} // namespace quillmer
