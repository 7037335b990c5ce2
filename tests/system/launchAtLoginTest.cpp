#include "system/launchAtLogin.h"
#include "platform/fileError.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "system/autostartEntry.h"
#include "system/launchAtLoginError.h"
#include "system/loginItemService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Status = LoginItemService::Status;

// The desktop's registration as a test wants it: a status, and what a registration does.
struct FakeLoginItems : LoginItemService {
    QCoro::Task<Status> status() const override { co_return current; }
    QCoro::Task<bool> registerMainApp() override
    {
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

    Status current = Status::notRegistered;
    bool accepts = true;
    Status afterRegistration = Status::enabled;
    int registrations = 0;
    int unregistrations = 0;
};

class LaunchAtLoginTest : public ::testing::Test {
protected:
    LaunchAtLogin::Setup setup() { return {&items, temp.filePath(QStringLiteral("config/autostart")), program}; }
    QString entryPath() { return LaunchAtLogin::autostartEntryPath(setup()); }
    bool entryExists() { return QFile::exists(entryPath()); }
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
    };
    const Case cases[] = {
        {Status::notRegistered, true, "已通过自启动项启用（适合本地未签名调试包）"},
        {Status::notRegistered, false, "未启用"},
        {Status::enabled, true, "已通过系统登录项启用"},
        {Status::enabled, false, "已通过系统登录项启用"},
        {Status::requiresApproval, true, "等待系统批准：请到系统设置的应用权限中允许"},
        {Status::requiresApproval, false, "等待系统批准：请到系统设置的应用权限中允许"},
        {Status::notFound, true, "已通过自启动项启用"},
        {Status::notFound, false, "当前包无法注册系统登录项（可改用自启动项）"},
        {Status::unrecognised, true, "已启用（自启动项）"},
        {Status::unrecognised, false, "未知状态"},
        // A grant nothing readable stands for is not claimed to hold.
        {Status::unverifiable, true, "已通过自启动项启用"},
        {Status::unverifiable, false, "已向桌面申请登录时启动，但读不到它写下的自启动项，无法确认是否仍然有效"},
    };
    for (const Case& c : cases) {
        items.current = c.status;
        if (c.entry)
            writeEntry();
        else
            LaunchAtLogin::removeAutostartEntry(setup());
        EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QString::fromUtf8(c.hint)) << c.hint;
        const bool granted = c.status == Status::enabled || c.status == Status::unverifiable;
        EXPECT_EQ(test::await(LaunchAtLogin::isEnabled(setup())), c.entry || granted) << c.hint;
    }

    // Our entry switched off in the desktop's settings starts nothing.
    items.current = Status::notRegistered;
    writeEntry();
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("未启用"));
    EXPECT_FALSE(test::await(LaunchAtLogin::isEnabled(setup())));
}

TEST_F(LaunchAtLoginTest, ARegistrationReplacesTheOwnEntry)
{
    writeEntry();
    test::await(LaunchAtLogin::enable(setup()));
    EXPECT_EQ(items.registrations, 1);
    EXPECT_FALSE(entryExists());
    EXPECT_TRUE(test::await(LaunchAtLogin::isEnabled(setup())));
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("已通过系统登录项启用"));
}

TEST_F(LaunchAtLoginTest, ARefusedRegistrationFallsBackToAnAutostartEntry)
{
    items.accepts = false;
    items.current = Status::notFound;
    test::await(LaunchAtLogin::enable(setup()));
    ASSERT_TRUE(entryExists());
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(),
              QByteArray("[Desktop Entry]\nType=Application\nName=quillmer\n"
                         "Exec=\"/opt/quillmer/quillmer\"\nTerminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n"));
    EXPECT_TRUE(test::await(LaunchAtLogin::isEnabled(setup())));
    EXPECT_EQ(test::await(LaunchAtLogin::statusHint(setup())), QStringLiteral("已通过自启动项启用"));
}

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
    EXPECT_FALSE(test::await(LaunchAtLogin::isEnabled(setup())));
}

TEST_F(LaunchAtLoginTest, FailuresOfTheFallbackAreReported)
{
    items.accepts = false;
    program.clear();
    EXPECT_THROW(test::await(LaunchAtLogin::enable(setup())), LaunchAtLoginError);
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
    EXPECT_EQ(items.unregistrations, 0);

    items.current = Status::enabled;
    writeEntry();
    test::await(LaunchAtLogin::disable(setup()));
    EXPECT_EQ(items.unregistrations, 1);
    EXPECT_FALSE(entryExists());
    EXPECT_FALSE(test::await(LaunchAtLogin::isEnabled(setup())));

    // A grant that cannot be read back is withdrawn too.
    items.current = Status::unverifiable;
    test::await(LaunchAtLogin::disable(setup()));
    EXPECT_EQ(items.unregistrations, 2);
    EXPECT_FALSE(test::await(LaunchAtLogin::isEnabled(setup())));
}

TEST(DesktopExec, QuotesAndEscapesAsDesktopEntriesRequire)
{
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/opt/q/quillmer")),
              QStringLiteral("\"/opt/q/quillmer\""));
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/a b/100%/q")), QStringLiteral("\"/a b/100%%/q\""));
    EXPECT_EQ(LaunchAtLogin::desktopExecValue(QStringLiteral("/x\"$`\\/q")),
              QStringLiteral("\"/x\\\\\"\\\\$\\\\`\\\\\\\\/q\""));
    // Reading an entry back finds the program it was written for.
    for (const QString& program : {QStringLiteral("/opt/q/quillmer"), QStringLiteral("/a b/100%/q"),
                                  QStringLiteral("/x\"$`\\/q")})
        EXPECT_EQ(AutostartEntry::execProgram(LaunchAtLogin::desktopExecValue(program)), program);
    EXPECT_EQ(AutostartEntry::execProgram(QStringLiteral("/usr/bin/quillmer --hidden")), u"/usr/bin/quillmer");
}

// GLib's own launcher reads the entry and starts the program: the path must arrive whole.
// (GLib looks the program up before it undoes "%%", so a "%" in the path is left out here.)
TEST(DesktopExec, GioStartsTheProgramAtItsOddPath)
{
    test::TempDir temp;
    const QString folder = temp.filePath(QStringLiteral("it's a \"$HOME\" `dir` \\ here"));
    const QString marker = temp.filePath(QStringLiteral("started.txt"));
    const QString program = folder + QStringLiteral("/quillmer");
    QDir().mkpath(folder);
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/bash\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n");
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    LaunchAtLogin::Setup setup{nullptr, temp.filePath(QStringLiteral("autostart")), program};
    LaunchAtLogin::installAutostartEntry(setup);

    QProcess gio;
    gio.start(QStringLiteral("/usr/bin/gio"), {QStringLiteral("launch"), LaunchAtLogin::autostartEntryPath(setup)});
    ASSERT_TRUE(gio.waitForFinished(20000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(50);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program);
}

} // namespace
} // namespace quillmer
