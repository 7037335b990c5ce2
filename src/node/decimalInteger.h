#pragma once

#include <QStringView>

#include <optional>

namespace quillmer::NodeInboxNW {

// Reads an optional '+' or '-' followed by ASCII digits only, within the signed 64-bit range.
// Anything else (white space, a fraction, an empty text, an overflow) gives none.
std::optional<qint64> decimalInteger(QStringView text);

} // namespace quillmer::NodeInboxNW
