#pragma once

#include "model/authSession.h"
#include "model/linkProbeReport.h"
#include "model/syncProfile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// The texts of the account panel at the foot of the sidebar, from the model's published state.
namespace AccountPanelText {

// The session account's display name, else the profile account's, else "已登录"; an empty
// display name stays empty.
QString accountTitle(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile);
// The session account's user name, else the profile account's; none without either.
std::optional<QString> accountUsername(const std::optional<AuthSession>& session,
                                       const std::optional<SyncProfile>& profile);
// The default target's node id, else "未绑定".
QString nodeLabel(const std::optional<SyncProfile>& profile);
// The summary of a failed report or of one without a chosen transport; else "链路 " and the
// transport in capitals, with " · <n>ms" when the first selected item has a latency.
QString linkProbeCaption(const LinkProbeReport& report);
// "配置同步于 " and the time of day, else the status text, else "尚未同步服务端配置".
QString syncLine(const std::optional<QDateTime>& syncedAt, const std::optional<QString>& status);

} // namespace AccountPanelText

} // namespace quillmer
