#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillmer::utf8 {

// The text of bytes that are wholly valid UTF-8 (no cut or overlong sequence, no encoded
// surrogate); none otherwise. A leading byte-order mark is kept as a character.
std::optional<QString> decodeStrict(QByteArrayView bytes);

} // namespace quillmer::utf8
