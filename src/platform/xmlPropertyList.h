#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The XML property-list format (Apple's "PropertyList-1.0" document type), read and written for
// the one shape the client stores: a dictionary whose root holds text values.
namespace quillmer::XmlPropertyList {

// The string members of a root dictionary. Members of other types (numbers, dates, arrays,
// nested dictionaries, ...) are left out. None when the bytes are not a well-formed property
// list, its root is not a dictionary, or containers nest more than 256 deep.
std::optional<QMap<QString, QString>> readStringDictionary(const QByteArray& bytes);

// A property list of one dictionary, keys in ascending order. None when a text holds a
// character that XML 1.0 cannot carry (most control characters, a surrogate without its
// partner); every other text is read back exactly, by this reader and by any other, carriage
// returns and surrounding white space included.
std::optional<QByteArray> writeStringDictionary(const QMap<QString, QString>& values);

} // namespace quillmer::XmlPropertyList
