/*
 * Turns the kind of a share-configuration failure, fixed when the error is constructed, into the
 * Chinese sentence returned as its description.
 */
#include "model/shareConfigError.h"

namespace quillmer {

QString ShareConfigError::description() const
{
    switch (m_kind) {
    case Kind::invalidFormat:
        return QStringLiteral("不是有效的 quillmer 配置文件");
    case Kind::missingAPI:
        return QStringLiteral("配置缺少 API 地址");
    case Kind::missingUsername:
        return QStringLiteral("配置缺少用户名");
    case Kind::missingPassword:
        return QStringLiteral("配置缺少密码");
    case Kind::badAPIURL:
        return QStringLiteral("API 地址无效（需 http/https）");
    case Kind::encodeFailed:
        return QStringLiteral("导出失败");
    case Kind::decodeFailed:
        return QStringLiteral("无法解析配置文件");
    case Kind::cancelled:
        return QStringLiteral("已取消");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new kind has no text.
    return {};
}

} // namespace quillmer
