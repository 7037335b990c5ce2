#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QPalette;

namespace quillmer {

// The text styles and colours the sign-in screen and the main window share: the shared type
// scale (TypeScale) and tones (UiTone), applied to labels.
namespace UiStyle {

QFont largeTitle(const QFont& base);
QFont title2(const QFont& base);
QFont headline(const QFont& base);
QFont subheadline(const QFont& base);
QFont callout(const QFont& base);
QFont caption(const QFont& base);
QFont caption2(const QFont& base);
QFont monospaceCaption(const QFont& base);

// A label's tone follows its parent's palette: set again whenever that palette changes (light
// and dark), each tone readable at 4.5:1 on it.
enum class Tone { primary, secondary, tertiary, orange, red };
void setTone(QLabel& label, Tone tone);
QColor secondary(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);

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
