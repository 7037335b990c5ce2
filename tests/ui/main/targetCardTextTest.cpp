/*
 * Checks the texts of an upload target's card: its state and colour, the inbox status and hint,
 * the detail rows, and what a click on it yields. Each test starts from a target with nothing but
 * its node number and node id, sets a few optional fields and compares the result. Several go on
 * changing the same target, so a later check depends on the fields set before it and can't be
 * moved on its own.
 */
#include "ui/main/targetCardText.h"

#include <gtest/gtest.h>

using namespace quillmer;
using namespace quillmer::TargetCardText;

namespace {

// All other fields stay at their defaults, so a text that appears in a test comes from a field
// that test has set.
SyncTargetInfo bare()
{
    SyncTargetInfo t;
    t.collector_node_pk = 3;
    t.node_id = QStringLiteral("node-3");
    return t;
}

QString rowValue(const SyncTargetInfo& t, const QString& label)
{
    for (const DetailRow& row : detailRows(t)) {
        if (row.label == label)
            return row.value;
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(TargetCardText, StateLabelAndItsColour)
{
    // The flags have three states, and the rows show their order: selectable = false wins, then
    // online = true, then status = false, and the rest is "离线". Unset is not the same as false: an
    // unset status gives "离线", not "已停用". Only online = true makes the colour green.
    struct Case {
        std::optional<bool> selectable, online, status;
        const char* label;
        bool green;
    } cases[] = {
        {false, true, true, "不可选", true}, // green because it is online, whatever it says
        {std::nullopt, true, false, "在线", true},  {std::nullopt, std::nullopt, false, "已停用", false},
        {true, false, std::nullopt, "离线", false}, {std::nullopt, std::nullopt, std::nullopt, "离线", false},
    };
    for (const Case& c : cases) {
        SyncTargetInfo t = bare();
        t.selectable = c.selectable;
        t.online = c.online;
        t.status = c.status;
        EXPECT_EQ(stateLabel(t), QString::fromUtf8(c.label));
        EXPECT_EQ(stateIsGreen(t), c.green) << c.label;
    }
}

TEST(TargetCardText, InboxStatusAndHint)
{
    SyncTargetInfo t = bare();
    t.inbox_hint = QStringLiteral("inbox 进程未响应，请检查节点");
    // From here flags are added without clearing the earlier ones, so each new text shows which
    // flag wins: configured, then installed, then live, and enabled above all.
    EXPECT_EQ(inboxStatusText(t), QStringLiteral("未安装 inbox"));
    t.inbox_configured = true;
    EXPECT_EQ(inboxStatusText(t), QStringLiteral("已配置"));
    t.inbox_installed = true;
    EXPECT_EQ(inboxStatusText(t), QStringLiteral("已安装"));
    // Enabled set to false has no text of its own; the status goes on to the live process.
    t.inbox_enabled = false;
    t.inbox_live = true;
    EXPECT_EQ(inboxStatusText(t), QStringLiteral("进程在线"));
    EXPECT_EQ(hintLine(t), t.inbox_hint);
    t.inbox_enabled = true;
    EXPECT_EQ(inboxStatusText(t), QStringLiteral("已启用"));
    EXPECT_EQ(rowValue(t, QStringLiteral("收件")), QStringLiteral("已启用"));
    // The hint is still stored, but an enabled inbox hides it.
    EXPECT_FALSE(hintLine(t));
    // Enabled is cleared again, so that the empty hint is the only reason for having no line.
    t.inbox_enabled.reset();
    t.inbox_hint = QString();
    EXPECT_FALSE(hintLine(t));
}

TEST(TargetCardText, DetailRowsInOrderEachOnlyWhenItApplies)
{
    SyncTargetInfo t = bare();
    t.host = QStringLiteral("10.0.0.3");
    t.ssh_host = QStringLiteral("ssh.example");
    t.incoming_rel_path = QStringLiteral("in/short");
    t.category = QStringLiteral(" duanshipin ");
    t.storage_path = QStringLiteral("/srv/media/");
    t.ql_incoming_path = QStringLiteral("/scan/in");
    t.client_kind = QStringLiteral("inbox");
    t.client_version = QStringLiteral("1.4.2");
    t.last_heartbeat_at = QStringLiteral("2026-12-01T08:00:00Z");
    t.disk_hint = QStringLiteral("剩余 1.2T");
    // The list is compared as a whole, so the order counts too. The category loses its blanks and
    // gains its label, the note row has no label, and without an absolute path the scan path
    // serves as the actual directory.
    const QList<DetailRow> expected{
        {QStringLiteral("节点 ID"), QStringLiteral("node-3")},
        {QStringLiteral("主机"), QStringLiteral("10.0.0.3")},
        {QStringLiteral("落盘相对"), QStringLiteral("in/short")},
        {QStringLiteral("分类 category"), QStringLiteral("短视频（duanshipin）")},
        {QString(), QStringLiteral("改分类：admin「Mac 同步账号」→ 本机「刷新配置」")},
        {QStringLiteral("实际目录"), QStringLiteral("/scan/in")},
        {QStringLiteral("存储根"), QStringLiteral("/srv/media/")},
        {QStringLiteral("收件"), QStringLiteral("未安装 inbox")},
        {QStringLiteral("Client"), QStringLiteral("inbox 1.4.2")},
        {QStringLiteral("心跳"), QStringLiteral("2026-12-01T08:00:00Z")},
        {QStringLiteral("磁盘"), QStringLiteral("剩余 1.2T")},
    };
    // The scan path equals the shown directory: no "节点扫盘" row.
    EXPECT_EQ(detailRows(t), expected);

    // With an absolute path the actual directory is no longer the scan path. The two now differ,
    // so the scan path gets its own row.
    t.incoming_abs_path = QStringLiteral("/srv/media/in/short");
    EXPECT_EQ(rowValue(t, QStringLiteral("节点扫盘")), QStringLiteral("/scan/in"));

    // An empty host does not fall back to the ssh host; an absent one does.
    t.host = QString();
    EXPECT_EQ(rowValue(t, QStringLiteral("主机")), QStringLiteral("<none>"));
    t.host.reset();
    EXPECT_EQ(rowValue(t, QStringLiteral("主机")), QStringLiteral("ssh.example"));

    // The row depends on the version: "1.4.2" is shown without a kind, while "inbox" without a
    // version gives no row.
    t.client_kind.reset();
    EXPECT_EQ(rowValue(t, QStringLiteral("Client")), QStringLiteral("1.4.2"));
    t.client_kind = QStringLiteral("inbox");
    t.client_version.reset();
    EXPECT_EQ(rowValue(t, QStringLiteral("Client")), QStringLiteral("<none>"));

    // The bare minimum: node id, category, note, inbox.
    EXPECT_EQ(detailRows(bare()).size(), 4);
    EXPECT_EQ(rowValue(bare(), QStringLiteral("分类 category")), QStringLiteral("长视频（空）"));
}

TEST(TargetCardText, ChoosingAndClicking)
{
    SyncTargetInfo t = bare();
    EXPECT_FALSE(isChosen(t, std::nullopt));
    EXPECT_TRUE(isChosen(t, t.id()));
    // The whole id must match; beginning with the same node number 3 is not enough.
    EXPECT_FALSE(isChosen(t, QStringLiteral("3||x")));
    // Only an explicit false blocks the click. A target with the flag unset can be chosen just
    // like one with true, and a blocked click yields nothing instead of an id.
    EXPECT_EQ(clickResult(t), t.id());
    t.selectable = true;
    EXPECT_EQ(clickResult(t), t.id());
    t.selectable = false;
    EXPECT_FALSE(clickResult(t));
}
