/*
 * Builds the failures of one exchange through named factories, the constructor being private, and
 * words them for display. Each factory stores only what its kind needs: a text, a pair of
 * fingerprints or nothing. description() then chooses the wording by kind and adds the stored
 * parts.
 */
#include "node/nwClientError.h"

#include "node/responseLimits.h"

namespace quillmer::NodeInboxNW {

NWClientError::NWClientError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
{
}

NWClientError NWClientError::connectFailed(QString message)
{
    return NWClientError(Kind::connectFailed, std::move(message));
}

NWClientError NWClientError::certificateRefused(std::optional<QString> observed, QString expected)
{
    // The kind stays connectFailed, yet a non-empty m_expected makes refusedByPin() true, which
    // sets this apart from other connection failures. The message must be formatted before the
    // moves below take the fingerprints away.
    NWClientError e(Kind::connectFailed,
                    QStringLiteral("TLS 握手被拒绝：证书指纹与固定值不符（got %1… want %2…）")
                        .arg(observed ? observed->left(12) : QStringLiteral("nil"), expected.left(12)));
    e.m_observed = std::move(observed);
    e.m_expected = std::move(expected);
    return e;
}

NWClientError NWClientError::tlsPinMismatch(std::optional<QString> observed, QString expected)
{
    // No message is stored, so message() is empty here; description() composes the text from the
    // two fingerprints instead.
    NWClientError e(Kind::tlsPinMismatch);
    e.m_observed = std::move(observed);
    e.m_expected = std::move(expected);
    return e;
}

NWClientError NWClientError::httpParse(QString reason)
{
    return NWClientError(Kind::httpParse, std::move(reason));
}

NWClientError NWClientError::badURL()
{
    return NWClientError(Kind::badURL);
}

NWClientError NWClientError::timeout()
{
    return NWClientError(Kind::timeout);
}

NWClientError NWClientError::cancelled()
{
    return NWClientError(Kind::cancelled);
}

NWClientError NWClientError::invalidHeader(QString name)
{
    return NWClientError(Kind::invalidHeader, std::move(name));
}

NWClientError NWClientError::responseTooLarge()
{
    return NWClientError(Kind::responseTooLarge);
}

QString NWClientError::description() const
{
    switch (m_kind) {
    case Kind::connectFailed:
        return QStringLiteral("连接失败：") + m_message;
    case Kind::tlsPinMismatch:
        // Only the first 12 characters of each fingerprint are shown, and "nil" when none was
        // seen. Two that differ later look alike here; observed() and expected() hold the full
        // values.
        return QStringLiteral("节点证书指纹校验失败（got ")
            + (m_observed ? m_observed->left(12) : QStringLiteral("nil")) + QStringLiteral("… want ")
            + m_expected.left(12) + QStringLiteral("…）");
    case Kind::httpParse:
        return QStringLiteral("HTTP 解析失败：") + m_message;
    case Kind::badURL:
        return QStringLiteral("无效 URL");
    case Kind::timeout:
        return QStringLiteral("连接超时");
    case Kind::cancelled:
        return QStringLiteral("已取消");
    case Kind::invalidHeader:
        return QStringLiteral("请求头含有换行、空字符或非法名称，已拒绝发送：") + m_message;
    case Kind::responseTooLarge:
        // The figure is computed from the shared limit, so the text follows when that constant
        // changes.
        return QStringLiteral("节点响应过大（超过 %1 MiB），已放弃").arg(maxResponseBytes / (1024 * 1024));
    }
    return {};
}

} // namespace quillmer::NodeInboxNW
