/*
 * Builds the client's errors and the text shown for them. The constructor is private, so other
 * code makes new errors through the named factories, which leave the status 0 or the text empty
 * where the kind has no use for it. fromTransport() maps a failure of the layer below onto this
 * type.
 */
#include "api/macSyncAPIError.h"

#include "base/transportError.h"

namespace quillmer {

MacSyncAPIError::MacSyncAPIError(Kind kind, int status, QString text)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
{
}

MacSyncAPIError MacSyncAPIError::http(int status, QString text)
{
    return MacSyncAPIError(Kind::http, status, std::move(text));
}

MacSyncAPIError MacSyncAPIError::message(QString text)
{
    return MacSyncAPIError(Kind::message, 0, std::move(text));
}

MacSyncAPIError MacSyncAPIError::badURL()
{
    return MacSyncAPIError(Kind::badURL, 0, {});
}

MacSyncAPIError MacSyncAPIError::decode()
{
    return MacSyncAPIError(Kind::decode, 0, {});
}

QString MacSyncAPIError::description() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_text;
    case Kind::message:
        return m_text;
    case Kind::badURL:
        return QStringLiteral("无效的 API 地址（需 https:// 或 http:// 开头）");
    // Leaves the switch for the return below it, so the function ends with a text in every case.
    case Kind::decode:
        break;
    }
    return QStringLiteral("响应解析失败");
}

// An exception_ptr can only be examined by rethrowing it. A null pointer throws nothing and comes
// back null; the empty catch-all lets other errors reach the final return unchanged.
std::exception_ptr MacSyncAPIError::fromTransport(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        if (transport.kind() == TransportError::Kind::badURL
            || transport.kind() == TransportError::Kind::unsupportedURL)
            return std::make_exception_ptr(badURL());
    } catch (...) {
    }
    return error;
}

} // namespace quillmer
