/*
 * Checks how starting at login is switched on, off and reported when two mechanisms can provide
 * it: a registration with the desktop, played by FakeLoginItems, and an autostart entry written as
 * a real file in a temporary folder. LaunchAtLogin tries the registration first and writes the
 * entry when that is refused; its status combines both. The fixture's setup() hands it the fake,
 * the folder and the program path, and tests set the fake's fields before awaiting a call. The
 * DesktopExec tests cover the quoting of the program path in the entry, including a launch through
 * GLib's gio tool.
 */
#include "system/launchAtLogin.h"
#include "platform/fileError.h"
#include "platform/mountWork.h"
#include "support/awaitTask.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"
#include "system/autostartEntry.h"
#include "system/launchAtLoginError.h"
#include "system/loginItemService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Status = LoginItemService::Status;

// The desktop's registration as a test wants it: a status, and what a registration does.
struct FakeLoginItems : LoginItemService {
    // The fake's coroutines finish without suspending, so its answers add no delay of their own to
    // the tasks under test.
    QCoro::Task<Status> status() const override { co_return current; }
    QCoro::Task<bool> registerMainApp() override
    {
        // Counted before the refusal, so a refused attempt shows too. A refusal leaves `current`
        // as it was.
        ++registrations;
        if (!accepts)
            co_return false;
        current = afterRegistration;
        co_return true;
    }
    QCoro::Task<> unregisterMainApp() override
    {
        ++unregistrations;
        current = Status::notRegistered;
        co_return;
    }

    // What status() reports now. Tests set it directly to start from a given state, and the two
    // calls above change it.
    Status current = Status::notRegistered;
    bool accepts = true;
    // The state an accepted registration leads to; requiresApproval plays a desktop that takes the
    // request but wants the user's consent first.
    Status afterRegistration = Status::enabled;
    int registrations = 0;
    int unregistrations = 0;
};

class LaunchAtLoginTest : public ::testing::Test {
protected:
    // Built afresh on each call, so a test that changes `program` affects the calls after it. It
    // holds a plain pointer to `items`, which the fixture owns. The autostart folder is not
    // created here.
    LaunchAtLogin::Setup setup() { return {&items, temp.filePath(QStringLiteral("config/autostart")), program}; }
    QString entryPath() { return LaunchAtLogin::autostartEntryPath(setup()); }
    bool entryExists() { return QFile::exists(entryPath()); }
    // Puts the entry in place without going through enable(), so the fake's status and counters
    // stay untouched.
    void writeEntry() { LaunchAtLogin::installAutostartEntry(setup()); }

    test::TempDir temp;
    FakeLoginItems items;
    QString program = QStringLiteral("/opt/quillmer/quillmer");
};

TEST_F(LaunchAtLoginTest, HintsFollowTheStatusAndTheEntry)
{
    struct Case {
        Status status;
        bool entry;
        const char* hint;
        std::optional<bool> on; // none: unknown
    };
    // Pairs each status with and without our own entry. An entry in place means "on" in every row.
    // Without one, `enabled` is still on, while `unrecognised` and `unverifiable` give no answer
    // rather than a guess.
    const Case cases[] = {
        {Status::notRegistered, true, "已通过自启动项启用", true},
        {Status::notRegistered, false, "未启用", false},
        {Status::enabled, true, "已由桌面设为开机自启动", true},
        {Status::enabled, false, "已由桌面设为开机自启动", true},
        {Status::requiresApproval, true, "等待系统批准：请到系统设置的应用权限中允许", true},
        {Status::requiresApproval, false, "等待系统批准：请到系统设置的应用权限中允许", false},
        {Status::notFound, true, "已通过自启动项启用", true},
        {Status::notFound, false, "桌面无法登记开机自启动（可改用自启动项）", false},
        {Status::unrecognised, true, "已启用（自启动项）", true},
        {Status::unrecognised, false, "未知状态", std::nullopt},
        // A grant nothing readable stands for is not claimed to hold, nor to be off.
        {Status::unverifiable, true, "已通过自启动项启用", true},
        {Status::unverifiable, false, "已向桌面申请登录时启动，但读不到它写下的自启动项，无法确认是否仍然有效",
         std::nullopt},
    };
    // The entry is written or removed in each round, so a row does not depend on the one before
    // it.
    for (const Case& c : cases) {
        items.current = c.status;
        if (c.entry)
            writeEntry();
        else
            LaunchAtLogin::removeAutostartEntry(setup());
        EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QString::fromUtf8(c.hint)) << c.hint;
        EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), c.on) << c.hint;
    }

    // Our entry switched off in the desktop's settings starts nothing.
    items.current = Status::notRegistered;
    // The entry consists of a single group, so a line appended at the end lands in [Desktop
    // Entry]. Hidden=true there means the entry counts as deleted, and the answer must be a
    // definite false, not unknown.
    writeEntry();
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("未启用"));
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(false));
}

// Starts with an entry in place. Once the desktop accepts the registration the entry has to go, or
// both would start the client at login.
TEST_F(LaunchAtLoginTest, ARegistrationReplacesTheOwnEntry)
{
    writeEntry();
    test::await(LaunchAtLogin::enable(setup()));
    EXPECT_EQ(items.registrations, 1);
    EXPECT_FALSE(entryExists());
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(true));
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("已由桌面设为开机自启动"));
}

TEST_F(LaunchAtLoginTest, ARefusedRegistrationFallsBackToAnAutostartEntry)
{
    items.accepts = false;
    items.current = Status::notFound;
    test::await(LaunchAtLogin::enable(setup()));
    ASSERT_TRUE(entryExists());
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // Compared byte for byte because other programs read this file. The path is quoted in Exec
    // even though this one has nothing to escape.
    EXPECT_EQ(entry.readAll(),
              QByteArray("[Desktop Entry]\nType=Application\nName=quillmer\n"
                         "Exec=\"/opt/quillmer/quillmer\"\nTerminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n"));
    // The fake still says notFound, so this "on" comes from the entry alone.
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(true));
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("已通过自启动项启用"));
}

// The registration is accepted but not yet effective: enable() removes the old entry, then throws
// to tell the user where to allow it. Until that happens nothing starts the client, so isEnabled()
// must be false.
TEST_F(LaunchAtLoginTest, ARegistrationAwaitingApprovalSaysWhereToAllowIt)
{
    writeEntry();
    items.afterRegistration = Status::requiresApproval;
    try {
        test::await(LaunchAtLogin::enable(setup()));
        FAIL() << "enable() did not throw";
    } catch (const LaunchAtLoginError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("已请求开机启动，请在系统设置的应用权限中允许 quillmer 在后台运行"));
    }
    EXPECT_FALSE(entryExists());
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(false));
}

TEST_F(LaunchAtLoginTest, FailuresOfTheFallbackAreReported)
{
    items.accepts = false;
    // Without a program path there is nothing to put in Exec, which is reported as
    // LaunchAtLoginError.
    program.clear();
    EXPECT_THROW(test::await(LaunchAtLogin::enable(setup())), LaunchAtLoginError);
    // Restored so that the next failure can come only from the blocked folder, reported as
    // FileError.
    program = QStringLiteral("/opt/quillmer/quillmer");
    // A file where the autostart folder should be.
    QDir().mkpath(temp.filePath(QStringLiteral("config")));
    QFile blocker(temp.filePath(QStringLiteral("config/autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(test::await(LaunchAtLogin::enable(setup())), FileError);
}

TEST_F(LaunchAtLoginTest, DisableClearsBothAndReportsNothing)
{
    test::await(LaunchAtLogin::disable(setup()));
    // With nothing registered, disable() must not call the desktop at all.
    EXPECT_EQ(items.unregistrations, 0);

    items.current = Status::enabled;
    writeEntry();
    test::await(LaunchAtLogin::disable(setup()));
    EXPECT_EQ(items.unregistrations, 1);
    EXPECT_FALSE(entryExists());
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(false));

    // A grant that cannot be read back is withdrawn too.
    items.current = Status::unverifiable;
    test::await(LaunchAtLogin::disable(setup()));
    // The counter runs on from the step before, so 2 means one more withdrawal for the
    // unverifiable grant.
    EXPECT_EQ(items.unregistrations, 2);
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), std::optional(false));
}

// The autostart folder on a mount that stops answering (a home folder on NFS): switching on is
// told late, switching off right after waits behind it, and once the mount answers both land in
// the order asked, so nothing starts the client at login against the user's last choice.
TEST_F(LaunchAtLoginTest, ChangesOnAMountThatDoesNotAnswerLandInTheOrderAsked)
{
    test::StalledMount mount{temp.filePath(QStringLiteral("stall"))};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    items.accepts = false;
    // A setup of its own, since the fixture's folder is not on the mount. The refusing fake forces
    // enable() to write the entry there.
    const LaunchAtLogin::Setup onMount{&items, mount.path(QStringLiteral("rw")), program};
    const QString entry = LaunchAtLogin::autostartEntryPath(onMount);
    QStringList told;
    // Called when the mount does not answer in time; it records the text so the test can count the
    // notices and read them.
    const auto late = [&told](const FileError& notAnswering) { told << notAnswering.description(); };

    mount.hold();
    // The task starts running at the call and is kept, not awaited: it cannot finish while the
    // mount is held.
    QCoro::Task<> enabling = LaunchAtLogin::enable(onMount, late);
    // qWaitFor keeps the event loop turning so the notice can arrive. It allows for the full
    // patience plus two seconds of slack.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, int(MountWork::patience.count()) + 2000));
    EXPECT_TRUE(told.value(0).contains(FileError::notAnsweringReason())) << qPrintable(told.value(0));
    QCoro::Task<> disabling = LaunchAtLogin::disable(onMount, late);
    // One second is allowed here, with no patience added: the second change queues behind a write
    // already known to be stuck.
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 1000)) << "switching off was not told";
    EXPECT_FALSE(enabling.isReady());
    EXPECT_FALSE(disabling.isReady());
    EXPECT_FALSE(mount.heldTooLong());

    // Has to come before the awaits, which would otherwise wait for tasks that cannot end.
    mount.release();
    test::await(std::move(enabling));
    test::await(std::move(disabling));
    // Had the removal overtaken the write, the entry would still be here and would start the
    // client at login.
    EXPECT_FALSE(QFile::exists(entry)) << "the entry written first was left in place";
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(onMount)), std::optional(false));

    // The same mount answering: the entry is written there and read back.
    test::await(LaunchAtLogin::enable(onMount));
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(onMount)), std::optional(true));
}

TEST(DesktopExec, QuotesAndEscapesAsDesktopEntriesRequire)
{
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/opt/q/quillmer")),
              QStringLiteral("\"/opt/q/quillmer\""));
    // A single % introduces a field code in Exec, so it is doubled: 100% becomes 100%%.
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/a b/100%/q")), QStringLiteral("\"/a b/100%%/q\""));
    // Two layers of escaping apply. Quoting puts a backslash before ", $, ` and \, and the entry's
    // string format then doubles each backslash. So a quote ends up with two backslashes before
    // it, and a single backslash becomes four.
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/x\"$`\\/q")),
              QStringLiteral("\"/x\\\\\"\\\\$\\\\`\\\\\\\\/q\""));
    // Reading an entry back finds the program it was written for.
    for (const QString& program :
         {QStringLiteral("/opt/q/quillmer"), QStringLiteral("/a b/100%/q"), QStringLiteral("/x\"$`\\/q")})
        EXPECT_EQ(AutostartEntry::execProgram(LaunchAtLogin::desktopExecValue(program)), program);
    // An unquoted value with arguments, as other programs write it, yields just the program.
    EXPECT_EQ(AutostartEntry::execProgram(QStringLiteral("/usr/bin/quillmer --hidden")), u"/usr/bin/quillmer");
}

// GLib's own launcher reads the entry and starts the program: the path must arrive whole.
// (GLib looks the program up before it undoes "%%", so a "%" in the path is left out here.)
TEST(DesktopExec, GioStartsTheProgramAtItsOddPath)
{
    test::TempDir temp;
    // Has an apostrophe, spaces, double quotes, a variable, backticks and a backslash, so a
    // mistake in either escaping layer changes the path or keeps the program from starting.
    const QString folder = temp.filePath(QStringLiteral("it's a \"$HOME\" `dir` \\ here"));
    const QString marker = temp.filePath(QStringLiteral("started.txt"));
    const QString program = folder + QStringLiteral("/quillmer");
    QDir().mkpath(folder);
    {
        // The block closes the file before the launch: its text is then on disk, and the kernel
        // can refuse to run a file that is still open for writing.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/bash\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n");
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No login item service is given, as writing the entry does not involve the desktop's
    // registration.
    LaunchAtLogin::Setup setup{nullptr, temp.filePath(QStringLiteral("autostart")), program};
    LaunchAtLogin::installAutostartEntry(setup);

    QProcess gio;
    gio.start(QStringLiteral("/usr/bin/gio"), {QStringLiteral("launch"), LaunchAtLogin::autostartEntryPath(setup)});
    ASSERT_TRUE(gio.waitForFinished(20000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // gio can return before the program has done its work, so the marker is polled for rather than
    // expected at once.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    // The shell creates the marker when it sets up the redirection, before printf writes to it, so
    // the file can exist while still empty.
    QThread::msleep(50);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program);
}

} // namespace
} // namespace quillmer
