/*
 * Gives each reason that starting at login is not on its fixed Chinese text; anything but a
 * pending approval reads as a missing program.
 */
#include "system/launchAtLoginError.h"

namespace quillmer {

LaunchAtLoginError::LaunchAtLoginError(Kind kind)
    : m_kind(kind)
{
}

QString LaunchAtLoginError::description() const
{
    switch (m_kind) {
    case Kind::requiresApproval:
        return QStringLiteral("已请求开机启动，请在系统设置的应用权限中允许 quillmer 在后台运行");
    case Kind::missingExecutable:
        break;
    }
    return QStringLiteral("找不到应用可执行文件");
}

} // namespace quillmer
