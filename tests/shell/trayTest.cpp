// Runs on a real X server (Xvfb) with a small tray host, so the icon is embedded for real.
#include "shellFixture.h"

#include "support/awaitTask.h"

#include "shell/mainWindow.h"
#include "shell/shellApp.h"
#include "shell/statusBarController.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

namespace quillmer::test {
namespace {

class TrayTest : public ShellTest {};

TEST_F(TrayTest, TheIconShowsInARealTrayAndTheWindowReturnsWhenTheTrayGoes)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under xvfb-run";
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                  QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                  QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(trayer.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));

    ShellApp shell(fixture.environment());
    int quits = 0;
    shell.setQuit([&] { ++quits; });
    shell.statusBar().setTrayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 100);
    shell.showMainWindow();
    StatusBarController& status = shell.statusBar();
    ASSERT_TRUE(status.isInstalled());
    EXPECT_TRUE(status.isIconShown());
    // The tray host embeds the icon: it gets a place on the screen.
    ASSERT_TRUE(waitUntil([&] { return status.trayIcon()->geometry().isValid(); }, 10000));
    EXPECT_GT(status.trayIcon()->geometry().width(), 0);

    // Closing the window keeps the client in the tray; a click on the icon brings it back.
    shell.mainWindow().close();
    QTest::qWait(50);
    EXPECT_FALSE(shell.mainWindow().isVisible());
    EXPECT_EQ(quits, 0);
    emit status.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(shell.mainWindow().isVisible());

    // The tray host exits while no window is open: the main window comes back.
    shell.mainWindow().close();
    QTest::qWait(50);
    trayer.terminate();
    ASSERT_TRUE(trayer.waitForFinished(5000));
    ASSERT_TRUE(waitUntil([&] { return !status.isIconShown(); }, 10000));
    EXPECT_TRUE(shell.mainWindow().isVisible());
    EXPECT_EQ(quits, 0);
}

} // namespace
} // namespace quillmer::test
