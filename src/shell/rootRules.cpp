/*
 * Words the update prompt and settles whether the overlay shows and with what text, working from
 * its arguments alone.
 */
#include "shell/rootRules.h"

namespace quillmer::RootRules {

QString updatePromptMessage(const QString& localVersion, const std::optional<AppUpdateService::AvailableUpdate>& update)
{
    if (!update)
        return QStringLiteral("有可用更新。");
    // With "1.2" installed and "1.3" on offer, the first line reads "v1.2 → v1.3".
    return u'v' + localVersion + QStringLiteral(" → v") + update->manifest.version + QStringLiteral("\n\n")
        + update->notes() + QStringLiteral("\n\n将自动下载安装包并替换当前应用，完成后自动重启。");
}

bool overlayShown(bool downloading, const std::optional<QString>& busyMessage)
{
    return downloading || busyMessage.has_value();
}

QString overlayText(const std::optional<QString>& busyMessage)
{
    return busyMessage.value_or(QStringLiteral("正在下载更新…"));
}

} // namespace quillmer::RootRules
