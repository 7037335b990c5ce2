/*
 * Picks the panel's wording from optional model values. The functions keep no state; they try
 * their sources in a fixed order and fall back to a fixed text, or to no value for the username,
 * so AccountPanel::refresh() can call them at any time.
 */
#include "ui/main/accountPanelText.h"

#include "ui/main/displayTime.h"

namespace quillmer::AccountPanelText {

QString accountTitle(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile)
{
    // A session without an account counts as no session here, and the profile is tried next.
    if (session && session->account)
        return session->account->display_name;
    if (profile)
        return profile->account.display_name;
    return QStringLiteral("已登录");
}

std::optional<QString> accountUsername(const std::optional<AuthSession>& session,
                                       const std::optional<SyncProfile>& profile)
{
    if (session && session->account)
        return session->account->username;
    if (profile)
        return profile->account.username;
    return std::nullopt;
}

QString nodeLabel(const std::optional<SyncProfile>& profile)
{
    if (profile && profile->upload.node_id)
        return *profile->upload.node_id;
    return QStringLiteral("未绑定");
}

QString linkProbeCaption(const LinkProbeReport& report)
{
    if (!report.ok || !report.selectedTransport)
        return report.summary;
    QString suffix;
    for (const LinkProbeItem& item : report.items) {
        if (!item.selected)
            continue;
        if (item.latencyMs)
            suffix = QStringLiteral(" · ") + QString::number(*item.latencyMs) + QStringLiteral("ms");
        // Ends at the first selected item even if it has no latency; the caption then carries no
        // figure.
        break;
    }
    return QStringLiteral("链路 ") + report.selectedTransport->toUpper() + suffix;
}

QString syncLine(const std::optional<QDateTime>& syncedAt, const std::optional<QString>& status)
{
    // Once a sync time exists it hides any status text.
    if (syncedAt)
        return QStringLiteral("配置同步于 ") + DisplayTime::shortTime(*syncedAt);
    if (status)
        return *status;
    return QStringLiteral("尚未同步服务端配置");
}

} // namespace quillmer::AccountPanelText
