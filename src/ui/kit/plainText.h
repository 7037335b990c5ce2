#pragma once

#include <QString>

class QLabel;
class QMessageBox;

namespace quillmer {

// Texts that come from a user, a file or a server are shown as they are: never read as rich
// text, never as a menu shortcut.
namespace PlainText {

// A tooltip that shows `text` literally (Qt guesses rich text in tooltips), keeping its line
// breaks; an empty text gives no tooltip.
QString toolTip(const QString& text);
// A menu item's text with every "&" shown as itself rather than taken for a shortcut.
QString menuText(const QString& text);
// A label that never reads its text as rich text.
void makePlain(QLabel& label);
void makePlain(QMessageBox& box);

} // namespace PlainText

} // namespace quillmer
