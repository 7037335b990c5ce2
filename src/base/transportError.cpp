#include "base/transportError.h"

namespace quillmer {

TransportError::TransportError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString TransportError::description() const
{
    switch (m_kind) {
    case Kind::BadURL:
        return QStringLiteral("URL 无效。");
    case Kind::UnsupportedURL:
        return QStringLiteral("不支持的 URL。");
    case Kind::CannotConnect:
        return QStringLiteral("未能连接到服务器。");
    case Kind::ConnectionLost:
        return QStringLiteral("网络连接已中断。");
    case Kind::TimedOut:
        return QStringLiteral("请求超时。");
    case Kind::TLS:
        return QStringLiteral("发生了 SSL 错误，无法建立与该服务器的安全连接。");
    case Kind::Cancelled:
        return QStringLiteral("已取消");
    case Kind::Other:
        break;
    }
    return m_detail.isEmpty() ? QStringLiteral("网络错误") : QStringLiteral("网络错误：") + m_detail;
}

} // namespace quillmer
