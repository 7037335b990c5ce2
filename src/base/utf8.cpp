/*
 * Decodes UTF-8 as all or nothing: one malformed sequence discards the whole text.
 */
#include "base/utf8.h"

#include <QStringDecoder>

namespace quillmer::utf8 {

std::optional<QString> decodeStrict(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace quillmer::utf8
