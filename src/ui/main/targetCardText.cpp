/*
 * Turns one target's optional fields into the words a card shows, using no widget and keeping no
 * state. Most missing flags count as false, but `selectable` and `status` have an effect only when
 * they are explicitly false. Optional texts that are missing or empty produce no row. plainSummary
 * is put together from stateLabel, detailRows and hintLine, so a change in those reaches the drawn
 * card and its tooltip alike.
 */
#include "ui/main/targetCardText.h"

#include "model/syncContentCategory.h"

namespace quillmer::TargetCardText {

namespace {

bool isTrue(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

bool nonEmpty(const std::optional<QString>& s)
{
    return s && !s->isEmpty();
}

} // namespace

QString stateLabel(const SyncTargetInfo& target)
{
    // An empty optional does not equal false, so a missing value falls through to the next test.
    // The order decides between states that hold together: an online target whose status is false
    // reads "在线".
    if (target.selectable == false)
        return QStringLiteral("不可选");
    if (isTrue(target.online))
        return QStringLiteral("在线");
    if (target.status == false)
        return QStringLiteral("已停用");
    return QStringLiteral("离线");
}

bool stateIsGreen(const SyncTargetInfo& target)
{
    return isTrue(target.online);
}

QString inboxStatusText(const SyncTargetInfo& target)
{
    // The first true flag wins and hides the ones below it: a target both installed and configured
    // reads "已安装".
    if (isTrue(target.inbox_enabled))
        return QStringLiteral("已启用");
    if (isTrue(target.inbox_live))
        return QStringLiteral("进程在线");
    if (isTrue(target.inbox_installed))
        return QStringLiteral("已安装");
    if (isTrue(target.inbox_configured))
        return QStringLiteral("已配置");
    return QStringLiteral("未安装 inbox");
}

QList<DetailRow> detailRows(const SyncTargetInfo& target)
{
    QList<DetailRow> rows;
    rows.append({QStringLiteral("节点 ID"), target.node_id});
    // An empty host does not fall back to the ssh host.
    const std::optional<QString> host = target.host ? target.host : target.ssh_host;
    if (nonEmpty(host))
        rows.append({QStringLiteral("主机"), *host});
    if (nonEmpty(target.incoming_rel_path))
        rows.append({QStringLiteral("落盘相对"), *target.incoming_rel_path});
    rows.append({QStringLiteral("分类 category"), SyncContentCategory::displayLabel(target.category)});
    // The empty label is what the delegate and plainSummary go by to treat this row as a note.
    rows.append({QString(), QString::fromUtf16(categoryNote)});
    const std::optional<QString> absPath = target.displayIncomingAbsPath();
    if (nonEmpty(absPath))
        rows.append({QStringLiteral("实际目录"), *absPath});
    if (nonEmpty(target.storage_path))
        rows.append({QStringLiteral("存储根"), *target.storage_path});
    // Left out when it repeats the directory above. Without that directory the comparison is with
    // an empty optional, so a non-empty path is listed.
    if (nonEmpty(target.ql_incoming_path) && target.ql_incoming_path != absPath)
        rows.append({QStringLiteral("节点扫盘"), *target.ql_incoming_path});
    rows.append({QStringLiteral("收件"), inboxStatusText(target)});
    // The kind is only a prefix to the version: "mac" and "1.2" give "mac 1.2", while a kind
    // without a version gives no row.
    if (nonEmpty(target.client_version)) {
        QString client = *target.client_version;
        if (nonEmpty(target.client_kind))
            client = *target.client_kind + u' ' + client;
        rows.append({QStringLiteral("Client"), client});
    }
    if (nonEmpty(target.last_heartbeat_at))
        rows.append({QStringLiteral("心跳"), *target.last_heartbeat_at});
    if (nonEmpty(target.disk_hint))
        rows.append({QStringLiteral("磁盘"), *target.disk_hint});
    return rows;
}

std::optional<QString> hintLine(const SyncTargetInfo& target)
{
    if (nonEmpty(target.inbox_hint) && !isTrue(target.inbox_enabled))
        return target.inbox_hint;
    return std::nullopt;
}

bool isChosen(const SyncTargetInfo& target, const std::optional<QString>& selectedKey)
{
    return selectedKey && *selectedKey == target.id();
}

// A missing `selectable` still allows the choice. The model's flags and the delegate's dimming
// both rest on this result, so they change together with it.
std::optional<QString> clickResult(const SyncTargetInfo& target)
{
    if (target.selectable == false)
        return std::nullopt;
    return target.id();
}

QString plainSummary(const SyncTargetInfo& target)
{
    QStringList lines;
    QString head = target.displayName();
    if (isTrue(target.is_default))
        head += QStringLiteral(" · 默认");
    head += QStringLiteral(" · ") + stateLabel(target);
    lines.append(head);
    // A labelled row becomes one line such as "主机：nas1"; the note is its value alone.
    for (const DetailRow& row : detailRows(target))
        lines.append(row.label.isEmpty() ? row.value : row.label + QStringLiteral("：") + row.value);
    if (const std::optional<QString> hint = hintLine(target))
        lines.append(*hint);
    return lines.join(u'\n');
}

} // namespace quillmer::TargetCardText
