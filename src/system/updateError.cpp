/*
 * Turns the kind and detail of a failed update into the Chinese text shown to the user.
 */
#include "system/updateError.h"

namespace quillmer {

UpdateError::UpdateError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString UpdateError::description() const
{
    switch (m_kind) {
    case Kind::downloadFailed:
        return QStringLiteral("下载失败：") + m_detail;
    case Kind::checksumMismatch:
        return QStringLiteral("更新包校验失败（SHA256 不匹配）");
    case Kind::unsafeAddress:
        return QStringLiteral("更新包地址不安全（只接受 https，或带 sha256 校验的 http）：") + m_detail;
    case Kind::installFailed:
        return QStringLiteral("无法启动安装：") + m_detail;
    case Kind::tooLarge:
        // The detail is already a whole sentence here, as UpdateFetch builds it from the body's
        // name and the limit.
        return m_detail;
    }
    return m_detail;
}

} // namespace quillmer
