#pragma once

#include <QString>

// Text rules shared across the client.
namespace quillmer::text {

// Trims white space and line ends (every Unicode separator, tab, CR, LF, VT, FF, NEL).
QString trimmed(const QString& s);
// Trims spaces and tabs only, keeping line ends.
QString trimmedSpacesAndTabs(const QString& s);
// Drops every "/" at both ends, keeping those inside.
QString trimmedSlashes(const QString& s);
// True when nothing but white space and line ends is left.
bool isBlank(const QString& s);
// User-perceived characters (grapheme clusters), as a person would count them.
qsizetype graphemeCount(const QString& s);
// The first `count` grapheme clusters.
QString graphemePrefix(const QString& s, qsizetype count);
// A number with exactly `decimals` digits after a '.' whatever the user's locale.
QString fixed(double value, int decimals);
// A file size in decimal units, as the file browser shows it: "0 字节", "532 字节", "12 KB",
// "3.4 MB", "1.27 GB".
QString fileSize(qint64 bytes);

} // namespace quillmer::text
