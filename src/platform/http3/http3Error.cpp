/*
 * Holds the facts of a failed exchange and turns them into the text a user sees, chosen by kind.
 */
#include "platform/http3/http3Error.h"

#include <utility>

namespace quillmer {

// A new error never counts as a connection loss; asConnectionLoss() sets that mark on a copy.
Http3Error::Http3Error(Kind kind, QString detail, bool requestSent, uint64_t appErrorCode)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_requestSent(requestSent)
    , m_appErrorCode(appErrorCode)
{
}

QString Http3Error::description() const
{
    // Joins text and detail with a full-width colon, and leaves the colon out when the detail is
    // empty. Kinds that return their text directly drop any detail they were given.
    const auto withDetail = [this](const QString& text) {
        return m_detail.isEmpty() ? text : text + QStringLiteral("：") + m_detail;
    };
    switch (m_kind) {
    case Kind::badURL:
        return QStringLiteral("无效的 HTTP/3 地址");
    case Kind::resolveFailed:
        return withDetail(QStringLiteral("无法解析主机"));
    case Kind::networkFailed:
        return withDetail(QStringLiteral("网络错误"));
    case Kind::timedOut:
        return withDetail(QStringLiteral("HTTP/3 请求超时"));
    case Kind::handshakeFailed:
        return withDetail(QStringLiteral("QUIC 握手失败"));
    case Kind::pinMismatch:
        return QStringLiteral("节点证书指纹校验失败");
    case Kind::streamReset:
        // The code is printed in base 16 without padding, so 268 reads 0x10c.
        return QStringLiteral("HTTP/3 请求被节点重置（错误码 0x%1）").arg(m_appErrorCode, 0, 16);
    case Kind::truncated:
        return withDetail(QStringLiteral("HTTP/3 响应不完整"));
    case Kind::connectionClosed:
        return withDetail(QStringLiteral("QUIC 连接已关闭"));
    case Kind::protocolError:
        return withDetail(QStringLiteral("HTTP/3 协议错误"));
    case Kind::responseTooLarge:
        return QStringLiteral("HTTP/3 响应过大");
    case Kind::cancelled:
        return QStringLiteral("已取消");
    case Kind::pathStalled:
        return withDetail(QStringLiteral("QUIC 路径不再传送数据"));
    case Kind::pathChanged:
        return withDetail(QStringLiteral("本机网络地址已变更"));
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return QString();
}

} // namespace quillmer
