#include "shellFixture.h"

#include "support/awaitTask.h"

#include "shell/mainWindow.h"
#include "shell/rootRules.h"
#include "shell/rootView.h"
#include "shell/shellApp.h"
#include "shell/statusBarController.h"
#include "shell/updateOverlay.h"
#include "system/updatePrompts.h"
#include "ui/kit/shellSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace quillmer::test {
namespace {

class RootViewTest : public ShellTest {
protected:
    ShellApp& shell()
    {
        if (!m_shell) {
            m_shell = std::make_unique<ShellApp>(fixture.environment());
            m_shell->setQuit([this] { ++quits; });
        }
        return *m_shell;
    }
    RootView& root() { return *shell().mainWindow().rootView(); }

    void TearDown() override
    {
        m_shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int quits = 0;

private:
    std::unique_ptr<ShellApp> m_shell;
};

TEST_F(RootViewTest, SettingsWindowOpensOverTheMainWindow)
{
    shell().showMainWindow();
    MainWindow& window = shell().mainWindow();
    // The main window across the screen's middle (it is wider than the test screen).
    const QRect free = window.screen()->availableGeometry();
    window.move(free.center().x() - window.frameGeometry().width() / 2, free.top());
    shell().openSettings();
    SettingsWindow& settings = shell().settingsWindow();
    ASSERT_TRUE(settings.isVisible());
    const QPoint offset = settings.frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(std::abs(offset.x()), 2) << "centred across the main window, not at the screen's edge: "
                                        << settings.frameGeometry().left() << " " << settings.width();
    settings.close();
}

TEST_F(RootViewTest, TheWindowSwitchesOnSignInAndSignOutAndChecksForUpdatesOnce)
{
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    shell().showMainWindow();
    MainWindow& window = shell().mainWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillmer"));
    EXPECT_EQ(window.minimumSize(), QSize(880, 560));
    EXPECT_EQ(root().screen()->objectName(), QStringLiteral("loginView"));
    EXPECT_FALSE(window.refreshProfileAction()->isEnabled());
    EXPECT_FALSE(window.logoutAction()->isEnabled());
    EXPECT_EQ(window.settingsAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(window.refreshProfileAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));

    ASSERT_TRUE(await(shell().model().login(QStringLiteral("demo"), QStringLiteral("demo-pass"))).has_value());
    EXPECT_EQ(root().screen()->objectName(), QStringLiteral("mainSyncView"));
    EXPECT_TRUE(window.refreshProfileAction()->isEnabled());
    EXPECT_TRUE(window.logoutAction()->isEnabled());

    window.logoutAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return root().screen()->objectName() == QStringLiteral("loginView"); }));
    EXPECT_FALSE(window.logoutAction()->isEnabled());

    ASSERT_TRUE(await(shell().model().login(QStringLiteral("demo"), QStringLiteral("demo-pass"))).has_value());
    EXPECT_TRUE(root().showsMainScreen());
    window.hide();
    window.show();
    // The quiet launch check ran once, however often the screens switched and the window showed.
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() >= 1; }));
    QTest::qWait(100);
    EXPECT_EQ(manifestRequests(), 1);
}

// A keyring that answers late: the window waits on an empty page instead of flashing the
// sign-in screen, then shows the main screen for a stored session, or the sign-in screen when
// none is stored.
TEST_F(RootViewTest, ASlowKeyringShowsNeitherScreenUntilTheStoredSessionIsRead)
{
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored session" : "nothing stored");
        AppFixture f;
        if (stored)
            f.storeSignedInState();
        LateCredentials late(f.credentials, std::chrono::milliseconds(150));
        AppEnvironment env = f.environment();
        env.credentials = &late;
        ShellApp shell(env);
        shell.showMainWindow();
        RootView& view = *shell.mainWindow().rootView();
        EXPECT_EQ(view.screen()->objectName(), QStringLiteral("restoringScreen"));
        // Every screen the window chose, in order (this runs after the window's own handler).
        QStringList seen{view.screen()->objectName()};
        QObject::connect(&shell.model(), &AppModel::sessionChanged, [&] {
            if (seen.last() != view.screen()->objectName())
                seen << view.screen()->objectName();
        });
        ASSERT_TRUE(waitUntil([&] { return !shell.model().isRestoringSession(); }));
        const QString last = stored ? QStringLiteral("mainSyncView") : QStringLiteral("loginView");
        EXPECT_EQ(seen, (QStringList{QStringLiteral("restoringScreen"), last}));
        EXPECT_EQ(view.showsMainScreen(), stored);
        // The sign-in screen asks the keyring for the saved password: let its reads end before
        // the keyring goes.
        ASSERT_TRUE(waitUntil([&] { return late.pendingReads() == 0; }));
    }
}

TEST_F(RootViewTest, TheErrorAlertFollowsTheMessage)
{
    shell().showMainWindow();
    AppModel& model = shell().model();
    model.setErrorMessage(QStringLiteral("<b>node</b> & co 拒绝"));
    QMessageBox* alert = root().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->text(), QStringLiteral("<b>node</b> & co 拒绝"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("好"));

    alert->buttons().at(0)->click();
    EXPECT_FALSE(model.errorMessage().has_value());

    // An empty message still shows; a message cleared elsewhere closes the alert.
    model.setErrorMessage(QString());
    ASSERT_TRUE(root().errorAlert());
    EXPECT_TRUE(root().errorAlert()->text().isEmpty());
    model.setErrorMessage(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(root().errorAlert(), nullptr);
}

// An alert names the user's file as it is; privacy mode masks it when it is shown, also for an
// alert made before the mode was switched on, and the name comes back when it is switched off.
TEST_F(RootViewTest, TheErrorAlertMasksItsNamesWhilePrivacyModeIsOn)
{
    shell().showMainWindow();
    AppModel& model = shell().model();
    const QString gone = fixture.dir.filePath(QStringLiteral("机密目录/机密旅程.mp4"));
    model.setErrorMessage(QStringLiteral("无法加入队列：") + gone + QStringLiteral(" 不存在或不是普通文件"), {gone});
    QMessageBox* alert = root().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("机密旅程.mp4"))) << alert->text().toStdString();

    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    ASSERT_EQ(root().errorAlert(), alert);
    EXPECT_FALSE(alert->text().contains(QStringLiteral("机密"))) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("无法加入队列：/"))) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(QString(8, QChar(0x2022)) + QStringLiteral(".mp4 不存在")))
        << alert->text().toStdString();

    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();
    EXPECT_TRUE(alert->text().contains(gone)) << alert->text().toStdString();
    model.setErrorMessage(std::nullopt);
}

TEST_F(RootViewTest, TheUpdatePromptFollowsTheModelAndLaterDismissesIt)
{
    serveUpdate(QStringLiteral("更快的上传\n修复 <崩溃>"));
    shell().showMainWindow();
    UpdatePrompts& prompts = shell().model().updatePrompts();
    ASSERT_TRUE(waitUntil([&] { return root().updatePrompt() != nullptr; }));
    QMessageBox* prompt = root().updatePrompt();
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("发现新版本"));
    EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
    EXPECT_EQ(prompt->text(),
              QStringLiteral(
                  "v2.0.9 → v2.1.0\n\n更快的上传\n修复 <崩溃>\n\n将自动下载安装包并替换当前应用，完成后自动重启。"));
    QStringList buttons;
    for (QAbstractButton* button : prompt->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("稍后")) && buttons.contains(QStringLiteral("立即更新")));

    prompt->findChild<QAbstractButton*>(QStringLiteral("updateLater"))->click();
    EXPECT_FALSE(prompts.showUpdatePrompt());
    EXPECT_TRUE(prompts.hasUpdate());
    EXPECT_FALSE(root().overlay()->isVisible());
}

TEST(RootRulesTest, PromptAndOverlayRules)
{
    EXPECT_EQ(RootRules::updatePromptMessage(QStringLiteral("1.0"), std::nullopt), QStringLiteral("有可用更新。"));
    AppUpdateService::AvailableUpdate update;
    update.manifest.version = QStringLiteral("1.1");
    EXPECT_EQ(RootRules::updatePromptMessage(QStringLiteral("1.0"), update),
              QStringLiteral("v1.0 → v1.1\n\n修复与改进。\n\n将自动下载安装包并替换当前应用，完成后自动重启。"));

    EXPECT_FALSE(RootRules::overlayShown(false, std::nullopt));
    EXPECT_TRUE(RootRules::overlayShown(false, QStringLiteral("正在检查更新…")));
    EXPECT_TRUE(RootRules::overlayShown(true, std::nullopt));
    EXPECT_EQ(RootRules::overlayText(std::nullopt), QStringLiteral("正在下载更新…"));
    EXPECT_EQ(RootRules::overlayText(QStringLiteral("准备安装并重启…")), QStringLiteral("准备安装并重启…"));
}

TEST_F(RootViewTest, TheOverlayCoversTheWindowDuringAnInteractiveCheck)
{
    shell().showMainWindow();
    UpdatePrompts& prompts = shell().model().updatePrompts();
    // The site answers nothing: the check fails and reports it in a modal alert, answered here.
    bool overlaySeen = false;
    bool screenBlocked = false;
    QString alertText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        UpdateOverlay* overlay = root().overlay();
        if (overlay->isVisible() && overlay->label()->text() == QStringLiteral("正在检查更新…")) {
            overlaySeen = true;
            screenBlocked = !root().screen()->isEnabled() && overlay->indicator()->maximum() == 0;
        }
        if (auto* alert = QApplication::activeModalWidget()
                ? qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
                : nullptr) {
            alertText = alert->text();
            alert->done(0);
        }
    });
    poll.start(5);
    await(prompts.checkForUpdates(true));
    // The alert answers on its own, after the check.
    ASSERT_TRUE(waitUntil([&] { return !alertText.isEmpty(); }));
    EXPECT_TRUE(overlaySeen);
    EXPECT_TRUE(screenBlocked);
    EXPECT_TRUE(alertText.startsWith(QStringLiteral("无法检查更新：")));
    EXPECT_FALSE(root().overlay()->isVisible());
    EXPECT_TRUE(root().screen()->isEnabled());
}

// The model's alerts open over the main window without an event loop of their own: each call
// comes back with its alert open; the update offer's answer arrives through a slot, and an offer
// whose window went counts as declined.
TEST_F(RootViewTest, TheAlertsAnswerWithoutALoopOfTheirOwn)
{
    shell().showMainWindow();
    QWidget& window = shell().mainWindow();
    // Were an alert to run a loop of its own, this would end it after a while, so the test fails
    // instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &window, [&window] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            box->done(0);
    });
    rescue.start(15000);
    const auto shown = [&window](const QString& name) -> QMessageBox* {
        for (QMessageBox* box : window.findChildren<QMessageBox*>(name)) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    };

    shell().model().presentSystemAlert(QStringLiteral("检查更新"), QStringLiteral("已是最新版本（v2.0.9）"));
    QMessageBox* alert = shown(QStringLiteral("systemAlert"));
    ASSERT_NE(alert, nullptr) << "the alert held the call until it closed";
    EXPECT_EQ(alert->text(), QStringLiteral("已是最新版本（v2.0.9）"));
    const QPointer<QMessageBox> answered(alert);
    alert->buttons().first()->click();
    EXPECT_TRUE(waitUntil([&] { return answered.isNull(); }));

    const SystemHooks& hooks = shell().model().systemHooks();
    const QString title = QStringLiteral("发现新版本");
    const QString message = QStringLiteral("v2.0.9 → v2.1.0");
    const QString accept = QStringLiteral("立即更新");
    const QString later = QStringLiteral("稍后");
    for (const bool accepting : {true, false}) {
        QCoro::Task<bool> offer = hooks.confirmUpdate(title, message, accept, later);
        QMessageBox* box = shown(QStringLiteral("updateOffer"));
        ASSERT_NE(box, nullptr) << "the offer held the call until it closed";
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == (accepting ? accept : later))
                button->click();
        }
        EXPECT_EQ(await(std::move(offer)), accepting);
    }
    rescue.stop();

    QCoro::Task<bool> orphaned = hooks.confirmUpdate(title, message, accept, later);
    ASSERT_NE(shown(QStringLiteral("updateOffer")), nullptr);
    delete shown(QStringLiteral("updateOffer"));
    EXPECT_FALSE(await(std::move(orphaned)));
}

TEST_F(RootViewTest, ClosingTheWindowQuitsUnlessTheIconIsShown)
{
    shell().showMainWindow();
    bool trayHost = true;
    shell().statusBar().setTrayProbe([&] { return trayHost; }, 20);
    ASSERT_TRUE(shell().statusBar().isIconShown());

    shell().mainWindow().close();
    QTest::qWait(30);
    EXPECT_FALSE(shell().mainWindow().isVisible());
    EXPECT_EQ(quits, 0);

    // The tray host goes away with no window open: the main window comes back.
    trayHost = false;
    ASSERT_TRUE(waitUntil([&] { return shell().mainWindow().isVisible(); }));

    // Now nothing else is left to reach the client: closing the window quits.
    shell().mainWindow().close();
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));

    // Switching the icon off while no window is open also brings the window back.
    trayHost = true;
    shell().statusBar().setTrayProbe([&] { return trayHost; }, 20);
    shell().showMainWindow();
    shell().mainWindow().close();
    QTest::qWait(30);
    EXPECT_EQ(quits, 1);
    shell().statusBar().setVisible(false);
    EXPECT_TRUE(shell().mainWindow().isVisible());
}

} // namespace
} // namespace quillmer::test
