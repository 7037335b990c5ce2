/*
 * Checks the tray menu, the tray icon and its tooltip against a model's state. Tests store tasks,
 * folders, credentials or settings first, then make the model, and either build the item list
 * directly with StatusMenu::build or attach the model to a StatusBarController and read its live
 * menu. Items are addressed by position, separators included, so adding or moving a menu entry
 * shifts the indexes used throughout. The last tests change state through the controller or the
 * menu and check that settings, icon and tooltip follow.
 */
#include "shellFixture.h"

#include "support/awaitTask.h"

#include "model/keychainStore.h"
#include "platform/defaults.h"
#include "ui/kit/shellSettings.h"
#include "shell/statusBarController.h"
#include "shell/statusMenu.h"

#include <QAction>
#include <QSystemTrayIcon>

namespace quillmer::test {
namespace {

using S = SyncTaskStatus;

// The menu as shown: one line per item, "-" for a separator, "(off)" after a disabled item.
QStringList shown(QMenu& menu)
{
    // Turning the menu into plain strings lets one comparison cover order, separators, wording and
    // enabled state together.
    QStringList lines;
    for (QAction* action : menu.actions())
        lines << (action->isSeparator()
                      ? QStringLiteral("-")
                      : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return lines;
}

class StatusMenuTest : public ShellTest {
protected:
    // Created on first use, so a test can change stored settings before the controller exists.
    // Later calls return the same controller, which keeps an attached model across calls.
    StatusBarController& controller()
    {
        if (!m_controller) {
            StatusBarController::Windows windows;
            windows.showMainWindow = [this] { ++mainWindowShown; };
            m_controller = std::make_unique<StatusBarController>(fixture.defaults(), windows);
        }
        return *m_controller;
    }

    // Counts calls of the window callback, which lets a test tell that the menu asked for the main
    // window without creating one.
    int mainWindowShown = 0;

private:
    // As a member of the derived class it is destroyed before the base's fixture, whose defaults
    // it was constructed with. Moving it into a longer-lived place would break that order.
    std::unique_ptr<StatusBarController> m_controller;
};

TEST_F(StatusMenuTest, BeforeAModelIsAttachedTheMenuIsNotReady)
{
    EXPECT_EQ(shown(controller().menu()), QStringList{QStringLiteral("未就绪 (off)")});
    // Without a model the item list holds a single entry, so code that indexes into the full menu
    // must not run before a model is attached.
    EXPECT_EQ(StatusMenu::build(nullptr, true).size(), 1);
}

TEST_F(StatusMenuTest, SignedOutWithMovingTasks)
{
    // An uploading task and a flagged one would enable pausing and resuming for a signed-in user,
    // and the folder would enable scanning. Here all of them must stay off, which shows that being
    // signed out overrides the tasks.
    fixture.storeTasks({task(S::uploading, 1000), task(S::paused, 0, true)});
    fixture.storeFolder(QStringLiteral("movies"));
    AppModel& model = fixture.makeModel();
    controller().attach(&model);
    EXPECT_EQ(shown(controller().menu()),
              (QStringList{QStringLiteral("quillmer · 未登录 (off)"), QStringLiteral("-"), QStringLiteral("显示主窗口"),
                           QStringLiteral("设置…"), QStringLiteral("检查更新…"), QStringLiteral("启用脱敏模式"),
                           QStringLiteral("-"), QStringLiteral("全部暂停 (off)"), QStringLiteral("全部继续 (off)"),
                           QStringLiteral("扫描全部同步文件夹 (off)"), QStringLiteral("刷新同步配置 (off)"),
                           QStringLiteral("-"), QStringLiteral("未登录 (off)"), QStringLiteral("显示登录窗口"),
                           QStringLiteral("-"), QStringLiteral("退出 quillmer")}));

    // "显示登录窗口" shows the main window.
    controller().menu().actions().at(13)->trigger();
    EXPECT_EQ(mainWindowShown, 1);
}

TEST_F(StatusMenuTest, SignedInTheBulkCommandsFollowTheTasks)
{
    fixture.storeSignedInState();
    fixture.storeFolder(QStringLiteral("movies"));
    // The two flags are the expected enabled states of the pause-all and resume-all items for the
    // given tasks.
    struct Case {
        const char* name;
        QList<SyncTask> tasks;
        bool pause;
        bool resume;
    };
    const QList<Case> cases{
        {"nothing", {}, false, false},
        {"uploading", {task(S::uploading, 10)}, true, false},
        {"waiting", {task(S::waiting)}, true, false},
        {"uploading with the paused flag", {task(S::uploading, 0, true)}, false, true},
        // Resuming all changes only flagged tasks: a paused status alone gives it nothing to do.
        {"status paused without the flag", {task(S::paused)}, false, false},
        {"status paused with the flag", {task(S::paused, 0, true)}, false, true},
        // Pausing all leaves verifying and finalizing tasks running: nothing to pause.
        {"only verifying and finalizing", {task(S::verifying), task(S::finalizing)}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tasks are stored before the model is made, so each round's model starts from its own
        // case.
        fixture.storeTasks(c.tasks);
        AppModel& model = fixture.makeModel();
        const QList<StatusMenu::Item> items = StatusMenu::build(&model, false);
        // Stops the case before the indexing below could run past the end. Separators count: 7 and
        // 8 are the bulk commands, 9 the scan, 10 the configuration refresh, 12 the account line
        // and 13 the sign-out.
        ASSERT_EQ(items.size(), 16);
        EXPECT_EQ(items[7].title, QStringLiteral("全部暂停"));
        EXPECT_EQ(items[7].enabled, c.pause);
        EXPECT_EQ(items[8].enabled, c.resume);
        EXPECT_TRUE(items[9].enabled); // one folder
        EXPECT_TRUE(items[10].enabled); // signed in
        EXPECT_EQ(items[12].title, QStringLiteral("账号：demo"));
        EXPECT_EQ(items[13].title, QStringLiteral("退出登录"));
        EXPECT_EQ(items[13].command, StatusMenu::Command::logout);
        // "全部继续" is enabled exactly when resuming all would change a task.
        const QList<SyncTask> before = model.tasks();
        // Runs after the items were built, so the enabled state was taken from the tasks as they
        // were before. For the flagged uploading task the lists must differ; for a paused status
        // without the flag they must be equal.
        model.resumeAll();
        EXPECT_EQ(model.tasks() != before, c.resume);
        // Ends this round's model before the next round makes another from the same fixture.
        fixture.endModel();
    }
}

TEST_F(StatusMenuTest, TheAccountLineFallsBackToSignedIn)
{
    // Only the server address and an access token are stored, so the model counts as signed in
    // while it has no account name to show.
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    fixture.credentials.items.insert(KeychainStore::accessTokenAccount,
                                     fixture.plane->issueToken(QStringLiteral("demo")));
    AppModel& model = fixture.makeModel();
    // Read before the restored session's profile refresh arrives.
    EXPECT_EQ(StatusMenu::build(&model, false).at(12).title, QStringLiteral("账号：已登录"));
    EXPECT_EQ(StatusMenu::build(&model, false).at(9).enabled, false); // no folder
}

TEST_F(StatusMenuTest, AnAccountNameIsShownAsWrittenAndTheMenuFollowsTheModelUnopened)
{
    // The name holds an ampersand, which Qt menus read as a shortcut marker, and tags that could
    // be taken for rich text. The account is registered under this name before the login below
    // uses it.
    fixture.account.profile.account.username = QStringLiteral("R&D <b>team</b>");
    fixture.plane->addAccount(fixture.account);
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    AppModel& model = fixture.makeModel();
    controller().attach(&model);
    ASSERT_EQ(controller().menu().actions().at(12)->text(), QStringLiteral("未登录"));

    ASSERT_TRUE(await(model.login(QStringLiteral("R&D <b>team</b>"), QStringLiteral("demo-pass"))).has_value());
    // Some tray hosts never say that the menu opens: the model's change alone rebuilds it.
    ASSERT_TRUE(waitUntil([&] { return controller().menu().actions().at(13)->text() == QStringLiteral("退出登录"); }));
    // Fetched only after the wait, because a rebuild can replace the actions and leave an earlier
    // pointer dangling.
    QAction* account = controller().menu().actions().at(12);
    // Qt draws "&&" in an action's text as one ampersand, so the doubled form is what shows the
    // name as written. iconText has the shortcut markers removed and gives the plain name back.
    EXPECT_EQ(account->text(), QStringLiteral("账号：R&&D <b>team</b>"));
    EXPECT_EQ(account->iconText(), QStringLiteral("账号：R&D <b>team</b>"));
}

TEST_F(StatusMenuTest, ThePrivacyItemFlipsTheSetting)
{
    AppModel& model = fixture.makeModel();
    controller().attach(&model);
    int announced = 0;
    QObject::connect(&model, &AppModel::settingsChanged, [&] { ++announced; });
    QAction* privacy = controller().menu().actions().at(5);
    ASSERT_EQ(privacy->text(), QStringLiteral("启用脱敏模式"));
    privacy->trigger();
    EXPECT_TRUE(ShellSettings::privacyMode(fixture.defaults()));
    EXPECT_EQ(announced, 1);
    // Stands in for the user opening the menu. The action is then looked up again instead of
    // reusing the earlier pointer, since the menu may have been rebuilt.
    emit controller().menu().aboutToShow();
    EXPECT_EQ(controller().menu().actions().at(5)->text(), QStringLiteral("关闭脱敏模式"));
}

TEST_F(StatusMenuTest, TheIconFollowsItsSettingAndIsNewAfterHiding)
{
    AppModel& model = fixture.makeModel();
    // Written before attaching, so that attach already finds the icon switched off and installs
    // none.
    fixture.defaults().setBoolean(ShellSettings::showStatusBarIconKey, false);
    controller().attach(&model);
    EXPECT_FALSE(controller().isInstalled());

    controller().setVisible(true);
    ASSERT_TRUE(controller().isInstalled());
    // setVisible does two things: it installs or removes the icon, and it stores the choice under
    // the same key that attach obeys.
    EXPECT_EQ(fixture.defaults().boolean(ShellSettings::showStatusBarIconKey), true);
    EXPECT_EQ(controller().trayIcon()->contextMenu(), &controller().menu());
    EXPECT_EQ(controller().trayIcon()->toolTip(), QStringLiteral("quillmer"));

    controller().setVisible(false);
    EXPECT_FALSE(controller().isInstalled());
    EXPECT_EQ(fixture.defaults().boolean(ShellSettings::showStatusBarIconKey), false);
}

TEST_F(StatusMenuTest, TheTooltipCarriesTheSpeedAndPauseAllStopsIt)
{
    fixture.storeSignedInState();
    // The two uploads add up to 1572864 bytes per second, which is 1.5 times 1048576 and so reads
    // "1.5M/s". The verifying task adds nothing to the speed but still counts as moving.
    fixture.storeTasks({task(S::uploading, 1048576), task(S::uploading, 524288), task(S::verifying, 0)});
    AppModel& model = fixture.makeModel();
    controller().attach(&model);
    ASSERT_TRUE(controller().isInstalled());
    model.refreshDockBadge();
    EXPECT_EQ(controller().trayIcon()->toolTip(), QStringLiteral("quillmer 1.5M/s"));

    controller().pauseAll();
    // The verifying task runs on, at no measured speed.
    EXPECT_EQ(controller().title(), QStringLiteral(" …"));
    // The tooltip is the program name followed by the title. The title brings its own leading
    // space, so none is added between them.
    EXPECT_EQ(controller().trayIcon()->toolTip(), QStringLiteral("quillmer …"));
}

} // namespace
} // namespace quillmer::test
