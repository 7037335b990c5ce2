/*
 * Translates the failures of the one-shot HTTP/1.1 client and of the HTTP/3 client into one set of
 * kinds, and words each kind for display. The two from... functions read only the source error's
 * kind and keep its description as detail, which description() later appends to a fixed summary.
 */
#include "node/nodeTransportError.h"

namespace quillmer {

NodeTransportError::NodeTransportError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

NodeTransportError NodeTransportError::fromClientError(const NodeInboxNW::NWClientError& error)
{
    using K = NodeInboxNW::NWClientError::Kind;
    switch (error.kind()) {
    case K::timeout:
        return NodeTransportError(Kind::timedOut, error.description());
    case K::connectFailed:
    // This cancelled means the connection was torn down while connecting, so it counts as an
    // unreachable node and not as the caller's own cancellation.
    case K::cancelled:
        return NodeTransportError(Kind::cannotConnect, error.description());
    case K::httpParse:
    case K::responseTooLarge:
        return NodeTransportError(Kind::badServerResponse, error.description());
    case K::tlsPinMismatch:
        // The detail stays empty because the source text also reports a fingerprint mismatch;
        // description() then shows its fixed sentence alone.
        return NodeTransportError(Kind::refusedByPin, {});
    default:
        return NodeTransportError(Kind::other, error.description());
    }
}

NodeTransportError NodeTransportError::fromHttp3Error(const Http3Error& error)
{
    using K = Http3Error::Kind;
    switch (error.kind()) {
    case K::timedOut:
        return NodeTransportError(Kind::timedOut, error.description());
    case K::resolveFailed:
    case K::networkFailed:
        return NodeTransportError(Kind::cannotConnect, error.description());
    case K::handshakeFailed:
        return NodeTransportError(Kind::secureConnectionFailed, error.description());
    case K::pinMismatch:
        return NodeTransportError(Kind::refusedByPin, error.description());
    // QuicCarrier falls back to TCP for an unsent request that met connectionClosed, pathStalled
    // or pathChanged, so from there these three arrive only once the request was sent.
    case K::streamReset:
    case K::truncated:
    case K::connectionClosed:
    case K::pathStalled:
    case K::pathChanged:
        return NodeTransportError(Kind::connectionLost, error.description());
    case K::protocolError:
    case K::responseTooLarge:
        return NodeTransportError(Kind::badServerResponse, error.description());
    // Both leave the switch for the shared return below. QuicCarrier throws Cancelled before
    // calling this, so its cancellations do not end up as other.
    case K::badURL:
    case K::cancelled:
        break;
    }
    return NodeTransportError(Kind::other, error.description());
}

bool NodeTransportError::isServerTrustFailure() const
{
    switch (m_kind) {
    case Kind::secureConnectionFailed:
    case Kind::certificateBadDate:
    case Kind::certificateUntrusted:
    case Kind::certificateUnknownRoot:
    case Kind::certificateNotYetValid:
        return true;
    // A rejected client certificate and a pin refusal land here with the network kinds; a new
    // server-certificate kind must be listed above to count.
    default:
        return false;
    }
}

QString NodeTransportError::description() const
{
    // Joins summary and detail with a full-width colon: timedOut with detail "x" gives "请求超时：x",
    // and with an empty detail just "请求超时".
    const auto text = [this](const char* summary) {
        const QString s = QString::fromUtf8(summary);
        return m_detail.isEmpty() ? s : s + QStringLiteral("：") + m_detail;
    };
    switch (m_kind) {
    case Kind::timedOut:
        return text("请求超时");
    case Kind::cannotConnect:
        return text("无法连接节点");
    case Kind::connectionLost:
        return text("网络连接已中断");
    case Kind::badServerResponse:
        return text("节点响应无效");
    case Kind::secureConnectionFailed:
        return text("无法建立安全连接");
    case Kind::certificateBadDate:
        return text("节点证书已过期");
    case Kind::certificateUntrusted:
        return text("节点证书不受信任");
    case Kind::certificateUnknownRoot:
        return text("节点证书的签发者未知");
    case Kind::certificateNotYetValid:
        return text("节点证书尚未生效");
    case Kind::clientCertificateRejected:
        return text("节点拒绝了客户端证书");
    case Kind::refusedByPin:
        return text("节点证书与固定指纹不符，连接已取消");
    case Kind::other:
        return text("网络错误");
    }
    // Every enumerator returns above, so this is reached only by a value outside the enum.
    return m_detail;
}

} // namespace quillmer
