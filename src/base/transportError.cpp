/*
 * Maps the kind of a transport failure to a fixed Chinese message; the stored detail shows up in
 * it just for the kind other.
 */
#include "base/transportError.h"

namespace quillmer {

TransportError::TransportError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString TransportError::description() const
{
    // Without a default label the compiler can warn about a new kind that has no message.
    switch (m_kind) {
    case Kind::badURL:
        return QStringLiteral("URL 无效。");
    case Kind::unsupportedURL:
        return QStringLiteral("不支持的 URL。");
    case Kind::cannotConnect:
        return QStringLiteral("未能连接到服务器。");
    case Kind::connectionLost:
        return QStringLiteral("网络连接已中断。");
    case Kind::timedOut:
        return QStringLiteral("请求超时。");
    case Kind::tls:
        return QStringLiteral("发生了 SSL 错误，无法建立与该服务器的安全连接。");
    case Kind::cancelled:
        return QStringLiteral("已取消");
    case Kind::other:
        break;
    }
    // The kind other ends here, with its detail appended unless that is empty.
    return m_detail.isEmpty() ? QStringLiteral("网络错误") : QStringLiteral("网络错误：") + m_detail;
}

} // namespace quillmer
