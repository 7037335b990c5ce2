#pragma once

#include <QFont>

// The one type scale every view draws with: each style a fixed factor of the widget's font, so
// a larger desktop font (or a 1.25× and 1.5× scale) grows every text alike. Never below 7 pt.
namespace quillmer::TypeScale {

QFont largeTitle(const QFont& base, int weight = QFont::DemiBold);
QFont title2(const QFont& base, int weight = QFont::Normal);
QFont headline(const QFont& base);
QFont body(const QFont& base, int weight = QFont::Normal);
QFont callout(const QFont& base, int weight = QFont::Normal);
QFont subheadline(const QFont& base, int weight = QFont::Normal);
QFont caption(const QFont& base, int weight = QFont::Normal);
QFont caption2(const QFont& base, int weight = QFont::Normal);
// The system's fixed-width font at the caption size (codes and links to copy by hand).
QFont monospaceCaption(const QFont& base);

} // namespace quillmer::TypeScale
