#pragma once

#include "model/syncTargetInfo.h"

#include <QList>
#include <QString>

#include <optional>

// What a target card says: pure rules over one target, shared by the painted card, its
// accessible text and the tests.
namespace quillmer::TargetCardText {

// The fixed note in the middle of the detail rows.
inline constexpr char16_t categoryNote[] = u"改分类：admin「Mac 同步账号」→ 本机「刷新配置」";

// "不可选", "在线", "已停用" or "离线", the first that applies.
QString stateLabel(const SyncTargetInfo& target);
// The state label is drawn green exactly when the target is online, whatever it says.
bool stateIsGreen(const SyncTargetInfo& target);
// "已启用", "进程在线", "已安装", "已配置" or "未安装 inbox", the first that applies.
QString inboxStatusText(const SyncTargetInfo& target);

struct DetailRow {
    QString label; // empty for the note, which spans both columns
    QString value;
    bool operator==(const DetailRow&) const = default;
};
// The label and value rows of a card in order, each only when it applies; the note included.
QList<DetailRow> detailRows(const SyncTargetInfo& target);
// The inbox hint under the rows: shown while the inbox is not enabled and the hint is non-empty.
std::optional<QString> hintLine(const SyncTargetInfo& target);

// The card is the chosen one: the key is present and equals the target's id.
bool isChosen(const SyncTargetInfo& target, const std::optional<QString>& selectedKey);
// What a click on the card writes into the selection: the target's id, or none (nothing
// happens) when the target is explicitly not selectable.
std::optional<QString> clickResult(const SyncTargetInfo& target);

// The whole card as one text (name, state, rows, hint), for tooltips and assistive technology.
QString plainSummary(const SyncTargetInfo& target);

} // namespace quillmer::TargetCardText
