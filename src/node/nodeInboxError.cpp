/*
 * Builds the node client's errors and turns them into the text shown to the user. The factories
 * fix the kind and fill only the fields that kind uses, and description() chooses its wording by
 * kind.
 */
#include "node/nodeInboxError.h"

namespace quillmer {

NodeInboxError::NodeInboxError(Kind kind, qint64 status, QString text)
    : m_kind(kind)
    , m_status(status)
    , m_text(std::move(text))
{
}

NodeInboxError NodeInboxError::http(qint64 status, QString message)
{
    return NodeInboxError(Kind::http, status, std::move(message));
}

NodeInboxError NodeInboxError::message(QString text)
{
    return NodeInboxError(Kind::message, 0, std::move(text));
}

NodeInboxError NodeInboxError::badURL()
{
    return NodeInboxError(Kind::badURL, 0, {});
}

// status() stays 0 here although the text mentions 429, so callers have to test kind() instead.
NodeInboxError NodeInboxError::tooManyRequests()
{
    return NodeInboxError(Kind::tooManyRequests, 0, {});
}

NodeInboxError NodeInboxError::missingChunks()
{
    return NodeInboxError(Kind::missingChunks, 0, {});
}

NodeInboxError NodeInboxError::pinMismatch()
{
    return NodeInboxError(Kind::pinMismatch, 0, {});
}

QString NodeInboxError::description() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("节点 HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_text;
    case Kind::message:
        return m_text;
    case Kind::badURL:
        return QStringLiteral("无效的节点地址");
    case Kind::tooManyRequests:
        return QStringLiteral("节点繁忙（429）");
    case Kind::missingChunks:
        return QStringLiteral("存在缺失分片");
    case Kind::pinMismatch:
        return QStringLiteral("节点证书指纹校验失败");
    }
    // Reached only for a value outside the enum. Without a default label, compilers can warn when
    // a new kind lacks a text.
    return {};
}

} // namespace quillmer
