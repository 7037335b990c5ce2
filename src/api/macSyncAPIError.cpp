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
    return MacSyncAPIError(Kind::Http, status, std::move(text));
}

MacSyncAPIError MacSyncAPIError::message(QString text)
{
    return MacSyncAPIError(Kind::Message, 0, std::move(text));
}

MacSyncAPIError MacSyncAPIError::badURL()
{
    return MacSyncAPIError(Kind::BadURL, 0, {});
}

MacSyncAPIError MacSyncAPIError::decode()
{
    return MacSyncAPIError(Kind::Decode, 0, {});
}

QString MacSyncAPIError::description() const
{
    switch (m_kind) {
    case Kind::Http:
        return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_text;
    case Kind::Message:
        return m_text;
    case Kind::BadURL:
        return QStringLiteral("无效的 API 地址（需 https:// 或 http:// 开头）");
    case Kind::Decode:
        break;
    }
    return QStringLiteral("响应解析失败");
}

std::exception_ptr MacSyncAPIError::fromTransport(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TransportError& transport) {
        if (transport.kind() == TransportError::Kind::BadURL
            || transport.kind() == TransportError::Kind::UnsupportedURL)
            return std::make_exception_ptr(badURL());
    } catch (...) {
    }
    return error;
}

} // namespace quillmer
