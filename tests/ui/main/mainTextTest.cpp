// The texts of the sign-in screen, the folder rows, the account panel and the workspace header,
// as tables of cases.
#include "support/darkPalette.h"
#include "ui/kit/uiTone.h"
#include "ui/main/accountPanelText.h"
#include "ui/main/displayTime.h"
#include "ui/main/folderIconCache.h"
#include "ui/main/folderRowText.h"
#include "ui/main/signInRules.h"
#include "ui/main/workspaceHeaderText.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// The reference time for the caption and relative-time cases is fixed and in UTC, so "3 分钟前" comes
// out the same whatever the clock and time zone of the machine.
const QDateTime now(QDate(2026, 12, 12), QTime(18, 0), Qt::UTC);

// Sets the counts exactly as given and checks no sum, so a case can have all 4 of 4 done and still
// 2 covers pending. The access error and last activity keep their defaults; a test that needs them
// sets them on the result.
FolderHealthSummary summary(qint64 total, qint64 done, qint64 uploading, qint64 waiting, qint64 coverPending,
                            qint64 failed, qint64 paused, qint64 coverFailed = 0)
{
    FolderHealthSummary s;
    s.total = total;
    s.done = done;
    s.uploading = uploading;
    s.waiting = waiting;
    s.coverPending = coverPending;
    s.failed = failed;
    s.paused = paused;
    s.coverFailed = coverFailed;
    return s;
}

TEST(FolderRowText, StatsCaptionNamesOnlyWhatIsThere)
{
    // Of the 5 tasks, 2 are done, 1 uploads, 1 waits and 1 failed. The pending cover comes on top
    // of the 5, and the caption adds it to the waiting task: 1 + 1 gives "排队 2".
    FolderHealthSummary busy = summary(5, 2, 1, 1, 1, 1, 0);
    busy.lastActivityAt = now.addSecs(-180);
    EXPECT_EQ(FolderRowText::statsCaption(busy, now), QStringLiteral("2/5 · 上传 1 · 排队 2 · 失败 1 · 3 分钟前"));
    // Covers still to go count as queued even without a waiting video.
    EXPECT_EQ(FolderRowText::statsCaption(summary(4, 4, 0, 0, 2, 0, 0), now), QStringLiteral("4/4 · 排队 2"));
    // Zero counts drop out, but the done/total pair stays even at 0 done. Without a last activity
    // the caption ends after the counts.
    EXPECT_EQ(FolderRowText::statsCaption(summary(3, 0, 0, 0, 0, 0, 3), now), QStringLiteral("0/3 · 暂停 3"));
    // A total of 0 replaces the whole caption, so "0/0" is not shown.
    EXPECT_EQ(FolderRowText::statsCaption(summary(0, 0, 0, 0, 0, 0, 0), now), QStringLiteral("暂无任务"));
    // Large numbers are written without group separators.
    EXPECT_EQ(FolderRowText::statsCaption(summary(12000, 11000, 0, 1000, 0, 0, 0), now),
              QStringLiteral("11000/12000 · 排队 1000"));
}

TEST(FolderRowText, AlertHintAndBadge)
{
    // An absent access error, an empty one and one with text are three different inputs, which is
    // why the field is an optional and not a plain string.
    struct Case {
        std::optional<QString> accessError;
        qint64 failed, coverFailed;
        std::optional<QString> hint;
        bool badge;
    };
    // The hint takes the access error's text first, then the failure counts: with an error text
    // and 4 failed tasks the 4 is not mentioned. The badge does not follow the hint exactly, since
    // it can show while there is no hint.
    const QList<Case> cases{
        {std::nullopt, 0, 0, std::nullopt, false},
        {std::nullopt, 1, 0, QStringLiteral("1 个任务失败"), true},
        {std::nullopt, 0, 3, QStringLiteral("3 个封面失败"), true},
        {QStringLiteral("无法访问文件夹"), 4, 0, QStringLiteral("无法访问文件夹"), true},
        // An empty access error still raises the badge, but says nothing: the counts speak.
        {QString(), 0, 0, std::nullopt, true},
        {QString(), 2, 0, QStringLiteral("2 个任务失败"), true},
    };
    for (const Case& c : cases) {
        FolderHealthSummary s = summary(5, 0, 0, 0, 0, c.failed, 0, c.coverFailed);
        s.accessError = c.accessError;
        EXPECT_EQ(FolderRowText::alertHint(s), c.hint) << c.failed << " " << c.coverFailed;
        EXPECT_EQ(FolderRowText::showsWarning(s), c.badge);
    }
}

TEST(FolderRowText, TargetLine)
{
    // Every text is an optional because the target line treats absent and empty differently; a
    // plain QString parameter could not express both.
    const auto folder = [](std::optional<QString> name, std::optional<QString> node, std::optional<QString> path,
                           std::optional<QString> category, bool drama) {
        SyncFolder f;
        f.targetName = std::move(name);
        f.targetNodeId = std::move(node);
        f.targetIncomingRelPath = std::move(path);
        f.targetCategory = std::move(category);
        f.isDramaSeries = drama;
        return f;
    };
    // Without a name and a node id the line is the prompt with its flag set, even though path,
    // category and series mark are all filled in. Those three alone do not make a target.
    const FolderTargetLine missing{QStringLiteral("→ 未选目标（右键编辑）"), true};
    EXPECT_EQ(FolderRowText::targetLine(folder({}, {}, QStringLiteral("in"), QStringLiteral("short"), true)), missing);
    // The category and the series mark are separate parts, so "短剧" appears twice: once as the
    // label of "duanju" and once for the flag.
    EXPECT_EQ(FolderRowText::targetLine(
                  folder(QStringLiteral("华东一号"), {}, QStringLiteral("incoming/d"), QStringLiteral("duanju"), true))
                  .text,
              QStringLiteral("→ 华东一号 · incoming/d · 短剧（duanju） · 短剧"));
    // An empty name hides the node id; nothing left is the arrow alone.
    EXPECT_EQ(FolderRowText::targetLine(folder(QString(), QStringLiteral("node-1"), QString(), {}, false)),
              (FolderTargetLine{QStringLiteral("→ "), false}));
    // An absent name lets the node id through, unlike the empty one above. The category works the
    // other way round: absent it leaves no part, empty it is shown as "长视频（空）".
    EXPECT_EQ(FolderRowText::targetLine(folder({}, QStringLiteral("node-1"), {}, QString(), false)).text,
              QStringLiteral("→ node-1 · 长视频（空）"));
}

TEST(FolderRowText, HomeBecomesTildeOnlyForWholeComponents)
{
    struct Case {
        QString path, home, shown;
    };
    // A trailing slash on the home directory makes no difference. A home of "/" or an empty one
    // shortens nothing, although each absolute path lies below "/".
    const QList<Case> cases{
        {QStringLiteral("/home/al/视频"), QStringLiteral("/home/al"), QStringLiteral("~/视频")},
        {QStringLiteral("/home/al"), QStringLiteral("/home/al"), QStringLiteral("~")},
        {QStringLiteral("/home/al/x"), QStringLiteral("/home/al/"), QStringLiteral("~/x")},
        // A sibling whose name starts like the home directory is not below it.
        {QStringLiteral("/home/alice/x"), QStringLiteral("/home/al"), QStringLiteral("/home/alice/x")},
        {QStringLiteral("/home/al-old"), QStringLiteral("/home/al"), QStringLiteral("/home/al-old")},
        {QStringLiteral("/srv/media"), QStringLiteral("/home/al"), QStringLiteral("/srv/media")},
        {QStringLiteral("/srv/media"), QStringLiteral("/"), QStringLiteral("/srv/media")},
        {QStringLiteral("/srv/media"), QString(), QStringLiteral("/srv/media")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderRowText::abbreviatedPath(c.path, c.home), c.shown) << c.path.toStdString();
}

// The icon comes without waiting for the file system: the generic icon at once, the look-up on
// a pool thread, its answer as a signal through the event loop, and no second look-up.
TEST(FolderIconCache, LooksUpOffTheGuiThreadOnce)
{
    FolderIconCache cache;
    // The spy is connected before the first request, so an answer given during that call would be
    // counted too.
    QSignalSpy ready(&cache, &FolderIconCache::iconReady);
    const QUuid id = QUuid::createUuid();
    const QString path = QDir::tempPath();
    const QPalette palette = QApplication::palette();
    EXPECT_FALSE(cache.icon(id, path, 32, false, 1.0, palette).isNull());
    // The counter goes up when the look-up is requested, not when its answer arrives, so it can be
    // read without waiting.
    EXPECT_EQ(cache.lookups(), 1);
    // No event loop has run since the request, so an answer queued from another thread cannot have
    // been delivered yet. A count of 1 here would mean the signal was emitted inside the call.
    EXPECT_EQ(ready.count(), 0) << "the file system was asked on the calling thread";
    // Waiting runs the event loop, which delivers the queued signal, and ends as soon as it is
    // there; 20 seconds is only the upper limit. This is an ASSERT because the next check reads
    // the first signal, which an empty spy does not have.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
    // The signal carries the folder's id, which lets a receiver tell whose icon has arrived.
    EXPECT_EQ(ready.first().first().value<QUuid>(), id);
    // The badge and the last number before the palette differ from the first request, yet the
    // count stays at 1: neither causes a new look-up for the same folder and path.
    EXPECT_FALSE(cache.icon(id, path, 32, true, 2.0, palette).isNull());
    EXPECT_EQ(cache.lookups(), 1);
    // A new path for the folder is looked up again.
    (void)cache.icon(id, QDir::homePath(), 32, false, 1.0, palette);
    // The id is the same and only the path changed, so the id alone does not decide whether an
    // answer is reused. The count needs no wait, and the icon itself is dropped.
    EXPECT_EQ(cache.lookups(), 2);
}

// The warning badge is the palette's orange, dark enough under its white "!", in light and dark.
TEST(FolderIconCache, TheWarningBadgeFollowsThePaletteAndItsMarkReads)
{
    FolderIconCache cache;
    for (const QPalette& palette : {QApplication::style()->standardPalette(), test::darkPalette()}) {
        // A new id on each turn keeps an icon of the previous palette from being reused. The badge
        // is read at once, before any look-up has answered, so it must already be drawn on the
        // generic icon.
        const QImage icon = cache.icon(QUuid::createUuid(), QDir::tempPath(), 32, true, 1.0, palette).toImage();
        const qreal diameter = FolderIconCache::badgeFontSize(32) * 1.25;
        // The sample point is measured back from 34 on both axes. For size 32 the font is 10.88
        // and the diameter 13.6, so the point is x = int(34 - 4.08) = 29 and y = int(34 - 6.8) =
        // 27: at the height of the centre, but to the right of the mark. A change to the badge's
        // size or place must be carried over here.
        const int frame = 34;
        // Inside the disc, off its "!": the fill.
        const QColor disc = icon.pixelColor(int(frame - diameter * 0.3), int(frame - diameter * 0.5));
        // Comparing rgb() values leaves out alpha and the way each QColor stores its components,
        // which operator== would take into account.
        EXPECT_EQ(disc.rgb(), UiTone::underWhite(UiTone::orange(palette)).rgb()) << disc.name().toStdString();
        // The check above would also pass if underWhite() returned too light a colour; this one
        // measures the painted colour itself against white.
        EXPECT_GE(UiTone::contrastRatio(Qt::white, disc), UiTone::minimumContrast) << disc.name().toStdString();
    }
}

TEST(FolderIconCache, BadgeFontHasAFloor)
{
    // 32 × 0.34 is 10.88 and is used as it is. For 20 the product would be 6.8, so the floor of 10
    // applies.
    EXPECT_DOUBLE_EQ(FolderIconCache::badgeFontSize(32), 32 * 0.34);
    EXPECT_DOUBLE_EQ(FolderIconCache::badgeFontSize(20), 10);
}

TEST(DisplayTime, RelativeInChinese)
{
    // A negative number of seconds stands for a time in the future.
    struct Case {
        qint64 secondsAgo;
        QString text;
    };
    // Units are cut off, not rounded up: 7205 seconds are 2 hours, 15 days 2 weeks, 65 days 2
    // months and 800 days 2 years. Zero has its own word, and a future time ends in "后" instead of
    // "前".
    const QList<Case> cases{
        {0, QStringLiteral("现在")},
        {1, QStringLiteral("1 秒前")},
        {59, QStringLiteral("59 秒前")},
        {180, QStringLiteral("3 分钟前")},
        {2 * 3600 + 5, QStringLiteral("2 小时前")},
        {86400, QStringLiteral("1 天前")},
        {15 * 86400, QStringLiteral("2 周前")},
        {65 * 86400, QStringLiteral("2 个月前")},
        {800 * 86400, QStringLiteral("2 年前")},
        {-300, QStringLiteral("5 分钟后")},
    };
    // Subtracting -300 puts the time 300 seconds after the reference, which gives the "5 分钟后"
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayTime::relative(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
}

TEST(AccountPanelText, TitleUserAndNode)
{
    SyncAccount mine{1, QStringLiteral("al"), QStringLiteral("阿尔"), std::nullopt, std::nullopt};
    SyncProfile profile;
    // The profile belongs to a different account than the session, so each answer shows which of
    // the two it was taken from.
    profile.account = SyncAccount{2, QStringLiteral("other"), QStringLiteral("别人"), std::nullopt, std::nullopt};
    const std::optional<AuthSession> withAccount = AuthSession{QStringLiteral("t"), mine};
    // A session can hold a token without an account; this is the case in which the profile's
    // account is used.
    const std::optional<AuthSession> bare = AuthSession{QStringLiteral("t"), std::nullopt};

    // The title is looked for in the session's account, then in the profile's, and ends with the
    // fixed "已登录".
    EXPECT_EQ(AccountPanelText::accountTitle(withAccount, profile), QStringLiteral("阿尔"));
    EXPECT_EQ(AccountPanelText::accountTitle(bare, profile), QStringLiteral("别人"));
    EXPECT_EQ(AccountPanelText::accountTitle(bare, std::nullopt), QStringLiteral("已登录"));
    // Unlike the title, the user name has no fixed text to fall back on and stays absent.
    EXPECT_EQ(AccountPanelText::accountUsername(bare, std::nullopt), std::nullopt);
    // An empty display name still counts as the session's answer. The title becomes empty and does
    // not move on to "别人", and the user name stays "al": the two accounts are not mixed field by
    // field.
    mine.display_name.clear();
    const std::optional<AuthSession> unnamed = AuthSession{QStringLiteral("t"), mine};
    EXPECT_EQ(AccountPanelText::accountTitle(unnamed, profile), QString());
    EXPECT_EQ(AccountPanelText::accountUsername(unnamed, profile), QStringLiteral("al"));

    EXPECT_EQ(AccountPanelText::nodeLabel(std::nullopt), QStringLiteral("未绑定"));
    profile.upload.node_id = QStringLiteral("node-east-1");
    EXPECT_EQ(AccountPanelText::nodeLabel(profile), QStringLiteral("node-east-1"));
    // The three calls show the order: a sync time wins over an error, and an error wins over the
    // "not yet synced" text.
    EXPECT_EQ(AccountPanelText::syncLine(std::nullopt, std::nullopt), QStringLiteral("尚未同步服务端配置"));
    EXPECT_EQ(AccountPanelText::syncLine(std::nullopt, QStringLiteral("配置同步失败")), QStringLiteral("配置同步失败"));
    // Only the beginning is compared, so the format of the time is not fixed by this case.
    EXPECT_TRUE(
        AccountPanelText::syncLine(now, QStringLiteral("配置同步失败")).startsWith(QStringLiteral("配置同步于 ")));
}

TEST(AccountPanelText, LinkProbeCaption)
{
    // This item is first in the list but is not marked as selected, so its 7 ms must not reach the
    // caption.
    LinkProbeItem control;
    control.latencyMs = 7;
    LinkProbeItem quic;
    quic.selected = true;
    quic.latencyMs = 42;
    LinkProbeReport report;
    report.ok = true;
    report.summary = QStringLiteral("链路可用");
    report.selectedTransport = QStringLiteral("quic");
    report.items = {control, quic};
    // The transport's name is put in capitals, and the summary is not used while the report is ok
    // and names a transport.
    EXPECT_EQ(AccountPanelText::linkProbeCaption(report), QStringLiteral("链路 QUIC · 42ms"));
    // Only the first selected item counts, even without a latency.
    LinkProbeItem silent = quic;
    silent.latencyMs.reset();
    // A second selected item with 42 ms follows the silent one. A search that skipped items
    // without a latency would find it and print "42ms".
    report.items = {silent, quic};
    EXPECT_EQ(AccountPanelText::linkProbeCaption(report), QStringLiteral("链路 QUIC"));
    report.selectedTransport.reset();
    EXPECT_EQ(AccountPanelText::linkProbeCaption(report), QStringLiteral("链路可用"));
    // The transport is put back first, so that the failed report alone is the reason for showing
    // the summary.
    report.selectedTransport = QStringLiteral("quic");
    report.ok = false;
    report.summary = QStringLiteral("节点不可达");
    EXPECT_EQ(AccountPanelText::linkProbeCaption(report), QStringLiteral("节点不可达"));
}

TEST(WorkspaceHeaderText, UploadTargetLabel)
{
    // The two profiles have different paths, so the label shows which one it was read from.
    SyncProfile profile;
    profile.upload.incoming_rel_path = QStringLiteral("incoming/long");
    SyncProfile effective;
    effective.upload.incoming_rel_path = QStringLiteral("incoming/short");
    effective.upload.category = QStringLiteral("duanshipin");

    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(nullptr, std::nullopt, std::nullopt),
              QStringLiteral("未拉取上传配置"));
    // With no folder selected the label describes the default target: missing node and category
    // get their own texts, and the suffix says that the choice is made when a folder is added.
    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(nullptr, profile, profile),
              QStringLiteral("默认目标 未绑定节点 · incoming/long · 长视频（空）（添加文件夹时再选）"));

    // A folder's own path and category do not help without a name or a node id; with no profile
    // either, the label is the same as for no folder.
    SyncFolder unbound;
    unbound.targetIncomingRelPath = QStringLiteral("own/path");
    unbound.targetCategory = QStringLiteral("short");
    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(&unbound, std::nullopt, std::nullopt),
              QStringLiteral("未拉取上传配置"));

    // A name alone is enough for a target, even without a profile. The missing path becomes a dash
    // and the missing category "长视频（空）".
    SyncFolder named;
    named.targetName = QStringLiteral("华东一号");
    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(&named, std::nullopt, std::nullopt),
              QStringLiteral("上传至 华东一号 · — · 长视频（空）"));

    // The folder has only a node id, so path and category come from the effective profile:
    // "incoming/short", not the "incoming/long" of the other one.
    SyncFolder byNode;
    byNode.targetNodeId = QStringLiteral("node-east-2");
    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(&byNode, profile, effective),
              QStringLiteral("上传至 node-east-2 · incoming/short · 短视频（duanshipin）"));
    // The folder's own category goes before the profile's. One without a known label is shown as
    // written, with its capital letter, after the blanks around it are removed.
    byNode.targetCategory = QStringLiteral("  Documentary ");
    EXPECT_EQ(WorkspaceHeaderText::uploadTargetLabel(&byNode, profile, effective),
              QStringLiteral("上传至 node-east-2 · incoming/short · Documentary"));
}

TEST(WorkspaceHeaderText, ModeAndProfileHint)
{
    EXPECT_TRUE(WorkspaceHeaderText::isFileMode(QStringLiteral("files")));
    // The mode is compared exactly, so "Files" with a capital is no match, and an absent or empty
    // mode is not the file mode.
    for (const std::optional<QString>& other :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("tasks")),
          std::optional<QString>(QStringLiteral("Files"))})
        EXPECT_FALSE(WorkspaceHeaderText::isFileMode(other));
    EXPECT_EQ(WorkspaceHeaderText::profileHint(std::nullopt, std::nullopt),
              QStringLiteral("可在左侧「刷新配置」拉取 admin「Mac 同步账号」里的节点/分类"));
    EXPECT_EQ(WorkspaceHeaderText::profileHint(std::nullopt, QStringLiteral("配置同步失败")),
              QStringLiteral("配置同步失败"));
    // The expected time is formatted by DisplayTime as well, so the comparison does not depend on
    // the machine's time zone.
    EXPECT_EQ(WorkspaceHeaderText::profileHint(now, QStringLiteral("配置同步失败")),
              QStringLiteral("配置同步于 ") + DisplayTime::shortTime(now));
}

TEST(SignInRules, EnableRules)
{
    struct Case {
        QString user, password, url;
        bool busy, enabled;
    };
    // A single blank is accepted as a user name, but a server address of only white space is not.
    // The address need not look like a URL, as "a" passes, and a busy screen disables the button
    // whatever is filled in.
    const QList<Case> signIn{
        {QStringLiteral("demo"), QStringLiteral("pw"), QStringLiteral("https://a"), false, true},
        {QStringLiteral(" "), QStringLiteral("pw"), QStringLiteral("a"), false, true},
        {QString(), QStringLiteral("pw"), QStringLiteral("a"), false, false},
        {QStringLiteral("demo"), QString(), QStringLiteral("a"), false, false},
        {QStringLiteral("demo"), QStringLiteral("pw"), QStringLiteral("  \n"), false, false},
        {QStringLiteral("demo"), QStringLiteral("pw"), QStringLiteral("a"), true, false},
    };
    for (const Case& c : signIn)
        EXPECT_EQ(SignInRules::signInEnabled(c.user, c.password, c.url, c.busy), c.enabled) << c.user.toStdString();

    struct Code {
        QString code;
        bool busy, enabled;
    };
    // Six characters are the minimum, not the exact length, and they need not be digits: seven
    // digits and "abcdef" both pass.
    const QList<Code> codes{
        {QStringLiteral(" 123456 "), false, true},
        {QStringLiteral("12345"), false, false},
        {QStringLiteral("1234567"), false, true},
        {QStringLiteral("abcdef"), false, true},
        {QStringLiteral("123456"), true, false},
        // Five letters with combining accents are five characters, not ten.
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"), false, false},
    };
    for (const Code& c : codes)
        EXPECT_EQ(SignInRules::confirmEnabled(c.code, c.busy), c.enabled) << c.code.toStdString();
    EXPECT_EQ(SignInRules::versionCaption(QStringLiteral("0.1.0")), QStringLiteral("媒体目录同步 · v0.1.0"));
    // An empty version still leaves a complete caption, with "?" in its place.
    EXPECT_EQ(SignInRules::versionCaption(QString()), QStringLiteral("媒体目录同步 · v?"));
}

} // namespace
} // namespace quillmer
