#pragma once

#include <QByteArray>
#include <QJsonArray>

// Reading what is left of a stored JSON list whose text is damaged: cut short by a crash or a
// full disk, or spoilt somewhere in the middle.
namespace quillmer::JsonArraySalvage {

// The elements of the list that read whole, in order: the text is split at the commas of the
// list itself (strings and nested values followed), and each piece that parses on its own is
// kept. Nothing when the text does not start as a list.
QJsonArray readableElements(const QByteArray& text);

} // namespace quillmer::JsonArraySalvage
