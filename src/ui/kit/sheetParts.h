#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace quillmer {

// Small pieces the task panels are built from: dividers, plain labels in the panels' text
// styles, the two-line field of the info grids, buttons that never take Return.
namespace SheetParts {

QFrame* divider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);
// Gives the dividers below `root` the colour of its palette (after a light/dark switch).
void restyleDividers(QWidget* root);
// A label that never reads its text as rich text.
QLabel* label(const QString& text, const QFont& font, QWidget* parent);
// Paints the widget's text in the colour (its palette's window text).
void setTextColor(QWidget* widget, const QColor& color);
// The title in the small secondary style over the content.
QWidget* field(const QString& title, QWidget* content, QWidget* parent);
// A push button that Return does not trigger unless it has the focus through the sheet's
// default (never the "auto default" of a dialog).
QPushButton* button(const QString& text, QWidget* parent);

} // namespace SheetParts
} // namespace quillmer
