/*
 * Tests upload notifications, file name masking, the dock's speed badge and the opening of the
 * desktop's notification settings. The notification cases post over the session bus and then
 * examine the calls a fake server recorded; they are skipped where no bus is connected. The badge
 * cases use a tile that counts its writes, which tells an unchanged label from one written again.
 * Settings come from a Defaults file in a temporary directory made for the test, so no case sees
 * another's switches.
 */
#include "system/appNotify.h"
#include "platform/defaults.h"
#include "support/fakeNotificationServer.h"
#include "support/tempDir.h"
#include "system/headlessDockTile.h"
#include "system/maskedFileName.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmer {
namespace {

// The mask has eight bullets whatever the name's length, so it does not give that length away.
const QString bullets(8, QChar(0x2022));

class AppNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // A failed ASSERT in SetUp keeps the test body from running, so no test posts before the
        // server has its name.
        ASSERT_TRUE(server.waitForName());
        setup.defaults = &defaults;
    }

    // Waits until the server has `n` notifications.
    bool receives(qsizetype n)
    {
        // Events are processed during the wait. More than n calls also satisfy it, so a test that
        // must rule out extra ones checks the exact size itself.
        return QTest::qWaitFor([&] { return server.calls.size() >= n; }, 10000);
    }

    // Declared before defaults, whose file lies inside it: members are built in this order and
    // destroyed in reverse.
    test::TempDir temp;
    Defaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    AppNotify::Setup setup;
    test::FakeNotificationServer server;
};

TEST_F(AppNotifyTest, AFinishedUploadReachesTheServerAsItsOwnNotification)
{
    AppNotify::postUploadComplete(QStringLiteral("第1集.mp4"), QStringLiteral("视频 + 封面"), setup);
    AppNotify::postUploadComplete(QStringLiteral("第2集.mp4"), std::nullopt, setup);
    ASSERT_TRUE(receives(2));

    const auto& first = server.calls[0];
    EXPECT_EQ(first.appName, QStringLiteral("quillmer"));
    EXPECT_EQ(first.summary, QStringLiteral("上传完成"));
    EXPECT_EQ(first.body, QStringLiteral("第1集.mp4\n视频 + 封面"));
    EXPECT_EQ(first.replacesId, 0u); // never replaces an earlier one
    // In the desktop notification protocol, -1 leaves the display time to the server.
    EXPECT_EQ(first.expireTimeout, -1);
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_EQ(server.calls[1].body, QStringLiteral("第2集.mp4"));
    EXPECT_EQ(server.calls[1].replacesId, 0u);
}

TEST_F(AppNotifyTest, NamesAreEscapedOnlyForServersThatReadMarkup)
{
    const QString name = QStringLiteral("<b>a&b</b>.mp4");
    AppNotify::postUploadComplete(name, QStringLiteral("视频已完成，封面失败：<i>"), setup);
    ASSERT_TRUE(receives(1));
    // Name and detail are both escaped, while the line break that joins them stays as it is.
    EXPECT_EQ(server.calls[0].body, QStringLiteral("&lt;b&gt;a&amp;b&lt;/b&gt;.mp4\n视频已完成，封面失败：&lt;i&gt;"));

    // The server now announces plain body text without markup, so escaped characters would be
    // shown to the user literally.
    server.capabilities = {QStringLiteral("body")};
    AppNotify::postUploadComplete(name, std::nullopt, setup);
    ASSERT_TRUE(receives(2));
    EXPECT_EQ(server.calls[1].body, name);
    // One question for each post: the answer is not kept, which is how the changed capabilities
    // took effect.
    EXPECT_EQ(server.capabilityQuestions, 2);
}

TEST_F(AppNotifyTest, PrivacyModeMasksTheNameAndAnEmptyDetailAddsNoLine)
{
    defaults.setBoolean(QStringLiteral("privacyMode"), true);
    // An empty detail is a different input from std::nullopt, but it must not leave a line break
    // at the end either.
    AppNotify::postUploadComplete(QStringLiteral("episode01.mp4"), QString(), setup);
    AppNotify::postUploadComplete(QStringLiteral("README"), QStringLiteral("秒传"), setup);
    ASSERT_TRUE(receives(2));
    EXPECT_EQ(server.calls[0].body, bullets + QStringLiteral(".mp4"));
    EXPECT_EQ(server.calls[1].body, bullets + QStringLiteral("\n秒传"));
}

TEST_F(AppNotifyTest, NothingIsPostedWhileNotificationsAreSwitchedOff)
{
    EXPECT_TRUE(AppNotify::notifyOnUploadComplete(setup)); // absent: on
    defaults.setBoolean(QStringLiteral("notifyOnUploadComplete"), false);
    AppNotify::postUploadComplete(QStringLiteral("off.mp4"), std::nullopt, setup);
    defaults.setBoolean(QStringLiteral("notifyOnUploadComplete"), true);
    AppNotify::postUploadComplete(QStringLiteral("on.mp4"), std::nullopt, setup);
    ASSERT_TRUE(receives(1));
    // The switched-off post was made first, so it would normally have arrived by now; the pause
    // gives a late one time to show.
    QTest::qWait(100);
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls[0].body, QStringLiteral("on.mp4"));
    // The suppressed post did not even ask the server for its capabilities.
    EXPECT_EQ(server.capabilityQuestions, 1);
}

TEST(MaskedFileName, KeepsOnlyTheExtension)
{
    const struct {
        const char* name;
        const char* suffix;
    } cases[] = {
        {"episode01.mp4", ".mp4"}, {"README", ""}, {"archive.tar.gz", ".gz"}, {".hidden", ""}, {"trailing.", ""},
        {"第1集.MOV", ".MOV"},     {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskedFileName(QString::fromUtf8(c.name)), bullets + QString::fromUtf8(c.suffix)) << c.name;
}

TEST(SpeedBadgeLabel, FollowsTheTotalSpeedInCompactUnits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double total;
        int count;
        // No uploads means no label, whatever the speed. With uploads, a speed that is zero,
        // negative or not a number shows the ellipsis. Units step by 1024 (1536 / 1024 = 1.5K),
        // and bytes are cut, not rounded: 1023.9 gives 1023. Huge values stop at 2^63 bytes, which
        // is 2^33 = 8589934592 G.
        std::optional<QString> label;
    } cases[] = {
        {2e6, 0, std::nullopt},
        {0, 1, QStringLiteral("…")},
        {-5, 2, QStringLiteral("…")},
        {std::nan(""), 1, QStringLiteral("…")},
        {500, 1, QStringLiteral("500B/s")},
        {1023.9, 1, QStringLiteral("1023B/s")},
        {1024, 1, QStringLiteral("1.0K/s")},
        {1536, 3, QStringLiteral("1.5K/s")},
        {1048576, 1, QStringLiteral("1.0M/s")},
        {1073741824, 1, QStringLiteral("1.00G/s")},
        {inf, 1, QStringLiteral("8589934592.00G/s")},
        {1e300, 1, QStringLiteral("8589934592.00G/s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppNotify::speedBadgeLabel(c.total, c.count), c.label) << c.total << " " << c.count;
}

TEST(DockSpeedBadge, WaitsForTheWindowAndWritesTheTileOnlyOnChange)
{
    test::TempDir temp;
    Defaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    HeadlessDockTile tile;
    // dockReady is set by hand here; the next test leaves it empty and relies on the process-wide
    // mark.
    AppNotify::Setup setup{&defaults, &tile, false, {}};

    AppNotify::updateDockSpeedBadge(2 * 1024 * 1024, 3, setup);
    EXPECT_EQ(tile.writeCount(), 0);
    EXPECT_FALSE(tile.badgeLabel());

    setup.dockReady = true; // the main window has appeared
    AppNotify::updateDockSpeedBadge(2 * 1024 * 1024, 3, setup);
    EXPECT_EQ(tile.badgeLabel(), QStringLiteral("2.0M/s"));
    // One byte more still reads 2.0M/s, so the tile must not be written a second time.
    AppNotify::updateDockSpeedBadge(2 * 1024 * 1024 + 1, 3, setup);
    EXPECT_EQ(tile.writeCount(), 1);
    // With no uploads left the badge is cleared, which counts as the second write.
    AppNotify::updateDockSpeedBadge(4096, 0, setup);
    EXPECT_FALSE(tile.badgeLabel());
    EXPECT_EQ(tile.writeCount(), 2);

    AppNotify::updateDockSpeedBadge(0, 1, setup);
    EXPECT_EQ(tile.badgeLabel(), QStringLiteral("…"));
    defaults.setBoolean(QStringLiteral("dockShowUploadSpeed"), false);
    AppNotify::updateDockSpeedBadge(4096, 1, setup);
    EXPECT_FALSE(tile.badgeLabel());
    // The badge is already gone, so a further update while the setting is off must leave the tile
    // alone.
    const int writes = tile.writeCount();
    AppNotify::updateDockSpeedBadge(8192, 1, setup);
    EXPECT_EQ(tile.writeCount(), writes);

    // Without the key the setting falls back to on, and 8192 / 1024 gives 8.0K.
    defaults.remove(QStringLiteral("dockShowUploadSpeed"));
    AppNotify::updateDockSpeedBadge(8192, 1, setup);
    EXPECT_EQ(tile.badgeLabel(), QStringLiteral("8.0K/s"));
}

TEST(DockSpeedBadge, TheInstalledTileIsUsedOnceTheProcessSaysTheWindowIsUp)
{
    test::TempDir temp;
    Defaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    HeadlessDockTile tile;
    AppNotify::setDockTile(&tile);
    const AppNotify::Setup setup{&defaults, nullptr, std::nullopt, {}};
    // The mark belongs to the whole process, so an earlier test or a repeated run may have set it;
    // the part before readiness can be checked only while it is unset.
    if (!AppNotify::isDockReady()) {
        AppNotify::updateDockSpeedBadge(1024, 1, setup);
        EXPECT_EQ(tile.writeCount(), 0);
    }
    AppNotify::markDockReady();
    AppNotify::updateDockSpeedBadge(1024, 1, setup);
    EXPECT_EQ(tile.badgeLabel(), QStringLiteral("1.0K/s"));
    // The tile is a local object, so it is uninstalled before it goes out of scope and leaves a
    // dangling pointer.
    AppNotify::setDockTile(nullptr);
}

TEST(NotificationSettings, StartsTheDesktopsPanelFoundOnThePath)
{
    test::TempDir temp;
    const QByteArray savedPath = qgetenv("PATH");
    const QString record = temp.filePath(QStringLiteral("args"));
    const QString script = temp.filePath(QStringLiteral("bin/gnome-control-center"));
    temp.write(QStringLiteral("bin/gnome-control-center"),
               QByteArray("#!/bin/sh\necho \"$@\" > '") + record.toUtf8() + "'\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // This directory is never created, so the search finds no panel.
    qputenv("PATH", temp.filePath(QStringLiteral("empty")).toUtf8());
    EXPECT_FALSE(AppNotify::openNotificationSettings());
    qputenv("PATH", temp.filePath(QStringLiteral("bin")).toUtf8());
    EXPECT_TRUE(AppNotify::openNotificationSettings());
    // Restored before the first ASSERT, because a failing one returns at once and would leave
    // later tests with the narrowed PATH.
    qputenv("PATH", savedPath);
    // Waits for content, not mere existence: the shell creates the file for the redirection before
    // echo writes to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(record).size() > 0; }, 10000));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray("notifications\n"));
}

} // namespace
} // namespace quillmer
