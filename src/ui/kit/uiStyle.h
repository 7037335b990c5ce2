#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QPalette;

namespace quillmer {

// The text styles and colours the sign-in screen and the main window share: sizes relative to
// the application font, secondary text in the palette's placeholder colour, and the two signal
// colours.
namespace UiStyle {

QFont largeTitle(const QFont& base);
QFont title2(const QFont& base);
QFont headline(const QFont& base);
QFont subheadline(const QFont& base);
QFont callout(const QFont& base);
QFont caption(const QFont& base);
QFont caption2(const QFont& base);
QFont monospaceCaption(const QFont& base);

// Secondary text follows the palette's placeholder colour, so it stays readable when the
// palette changes (light and dark); orange and red are fixed signal colours.
enum class Tone { primary, secondary, orange, red };
void setTone(QLabel& label, Tone tone);
QColor secondary(const QPalette& palette);
QColor orange();
QColor red();

// A folder outline with a plus at its lower right, drawn in `color` (the add-folder symbol).
QIcon folderPlusIcon(const QColor& color, int edge);

// A label for texts from users, files and servers: never read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent);
// A tooltip that shows `text` as written (Qt would guess rich text); none for an empty text.
QString plainToolTip(const QString& text);

} // namespace UiStyle

} // namespace quillmer
