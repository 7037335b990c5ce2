// Renders the sign-in screen, the authenticator card and the main window with folders as a user
// sees them, to PNG files for review: into $QUILLMER_SCREENS_DIR when set, else into a scratch
// folder.
#include "app/appFixture.h"
#include "model/localStore.h"
#include "support/awaitTask.h"
#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/screensDir.h"
#include "ui/kit/shellSettings.h"
#include "ui/main/folderSidebar.h"
#include "ui/main/loginView.h"
#include "ui/main/mainSyncView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::darkPalette;

// One object serves a whole test, so all its pictures go to the same directory.
class Screens {
public:
    // Takes the picture of the widget as it stands. A file that can't be written fails the test
    // but does not stop it, so the remaining pictures are still made.
    void save(QWidget& widget, const QString& name)
    {
        // Pending events come first and then 30 ms of running event loop, so that layouts,
        // repaints and short timers started by the last step are done. Without this the picture
        // could show the state before it.
        QCoreApplication::processEvents();
        QTest::qWait(30);
        const QImage image = widget.grab().toImage();
        EXPECT_TRUE(image.save(m_dir.png(name))) << name.toStdString();
    }

private:
    const test::ScreensDir m_dir;
};

// The minutes serve twice, as the age and as the number in the file name, so tasks of one folder
// need different minutes to get different names.
SyncTask task(const QUuid& folder, SyncTaskStatus status, int minutesAgo)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = folder;
    t.fileName = QStringLiteral("第%1集.mp4").arg(minutesAgo);
    t.localPath = QStringLiteral("/media/") + t.fileName;
    t.status = status;
    // The size is only a number to show: nothing is written at the path. An uploading task gets
    // 300 of the 700 million bytes and a speed of 12.5 MiB/s; other states keep both at 0.
    t.sizeBytes = 700'000'000;
    t.receivedBytes = status == SyncTaskStatus::uploading ? 300'000'000 : 0;
    t.speedBps = status == SyncTaskStatus::uploading ? 12.5 * 1048576 : 0;
    // The age is counted from the real clock, because the window compares it with the current
    // time; a fixed date would give a different caption on each day.
    t.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return t;
}

// The test has two halves, each with its own model: the sign-in steps, then the main window on a
// state written straight to the store. The pictures depend on the order, since each step starts
// from what the previous one left on the screen.
TEST(MainScreens, RenderSignInAuthenticatorAndMainWindow)
{
    Screens screens;
    test::AppFixture f;
    peer::ControlPlane::Account carol = peer::ControlPlane::demoAccount();
    carol.profile.account.username = QStringLiteral("carol");
    carol.password = QStringLiteral("carol-pass");
    carol.mfa = peer::ControlPlane::Mfa::Setup;
    carol.verifyAfterSetup = true;
    f.plane->addAccount(carol);
    // Address and user name are stored before the model is made. The steps below only fill in the
    // password, so the form has to find both there.
    f.defaults().setString(QStringLiteral("apiBaseURL"), f.server.baseUrl());
    f.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral("carol"));
    AppModel& model = f.makeModel();

    {
        // The view uses the model, so it lives in a block of its own and is gone before
        // endModel().
        LoginView login(model);
        login.resize(880, 720);
        login.show();
        screens.save(login, QStringLiteral("main-01-sign-in"));
        login.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("wrong"));
        // The picture is taken after the request has finished, so it shows the error and not the
        // busy form.
        test::await(login.doLogin());
        screens.save(login, QStringLiteral("main-02-sign-in-error"));
        // The error is kept in the model, not in the view; it is cleared here so that it can't
        // appear in the next pictures.
        model.setErrorMessage(std::nullopt);

        login.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("carol-pass"));
        // The right password does not sign in yet: the account's Setup mode leads to the
        // authenticator step.
        test::await(login.doLogin());
        // Called before the picture, so that it shows the card after the link was copied.
        login.copyOtpauthLink();
        screens.save(login, QStringLiteral("main-03-authenticator-setup"));
        // Six characters are enough for the form, so it is the control plane that refuses this
        // code.
        login.findChild<QLineEdit*>(QStringLiteral("mfaCodeField"))->setText(QStringLiteral("000000"));
        test::await(login.doMfaConfirm());
        screens.save(login, QStringLiteral("main-04-authenticator-wrong-code"));
        // Only the palette changes, so the dark picture shows the same step with the same error.
        login.setPalette(darkPalette());
        screens.save(login, QStringLiteral("main-05-authenticator-dark"));
        // The set-up confirmed, the control plane asks for a code once more: the verify step,
        // fresh and without an error.
        login.setPalette(QApplication::style()->standardPalette());
        model.setErrorMessage(std::nullopt);
        // The code is taken from the account itself, so it matches what the control plane expects.
        login.findChild<QLineEdit*>(QStringLiteral("mfaCodeField"))->setText(carol.oneTimeCode);
        test::await(login.doMfaConfirm());
        screens.save(login, QStringLiteral("main-05-authenticator-verify"));
    }
    f.endModel();

    // Signed in with folders in every state.
    f.storeSignedInState();
    // The long name shows how the folder row deals with a text wider than the sidebar.
    const SyncFolder drama = f.storeFolder(
        QStringLiteral("短剧 · 在遥远的山那边有一座很古老的城市（全三十六集导演剪辑版）"));
    const SyncFolder movies = f.storeFolder(QStringLiteral("电影"));
    f.storeFolder(QStringLiteral("旧硬盘"));
    f.storeFolder(QStringLiteral("新建文件夹"));
    {
        // This store works on the same defaults the next model will read. It is used and flushed
        // while no model is running, so nothing else writes the folders in between.
        LocalStore store(f.defaults(), std::chrono::milliseconds(0));
        QList<SyncFolder> folders = store.loadFolders();
        // The indexes follow the order in which the folders were stored. The first has name, path,
        // category and series mark, the second an empty category, the third only a node id, and
        // the fourth stays as storeFolder() made it.
        folders[0].targetName = QStringLiteral("华东二号");
        folders[0].targetIncomingRelPath = QStringLiteral("incoming/short");
        folders[0].targetCategory = QStringLiteral("duanju");
        folders[0].isDramaSeries = true;
        folders[1].targetName = QStringLiteral("华东一号");
        folders[1].targetIncomingRelPath = QStringLiteral("incoming/long");
        // Empty is not the same as absent here: an empty category is shown as "长视频（空）", an absent
        // one not at all.
        folders[1].targetCategory = QString();
        folders[2].targetNodeId = QStringLiteral("node-east-1");
        folders[2].pathDisplay = QStringLiteral("/mnt/旧硬盘/视频");
        store.saveFolders(folders);
        // The series has its files: the engine delivers them to the simulator while the window shows.
        QList<SyncTask> tasks;
        for (int i = 0; i < 6; ++i) {
            // The first three tasks wait and the last three are done already. With i + 2 minutes
            // they are called 第2集 to 第7集.
            SyncTask t = task(drama.id, i < 3 ? SyncTaskStatus::waiting : SyncTaskStatus::success, i + 2);
            // The waiting tasks will really be uploaded, so the made-up path is replaced by a
            // written file and the size by its true 64 KiB.
            t.localPath = f.writeFile(drama.name + u'/' + t.fileName, 64 * 1024, i + 1);
            t.sizeBytes = 64 * 1024;
            tasks.append(t);
        }
        // These two tasks have no file behind them, which is fine for states that are only shown.
        // They are 5 hours and 3 hours 20 minutes old.
        tasks.append(task(movies.id, SyncTaskStatus::success, 300));
        tasks.append(task(movies.id, SyncTaskStatus::failed, 200));
        store.saveTasks(tasks);
        // The tasks must be written before the next model is made, or it would start without them.
        store.flush();
    }
    AppModel& signedIn = f.makeModel();
    MainSyncView::Hooks hooks;
    // Empty widgets stand in for the sheets; no step below opens one.
    hooks.settingsSheet = [](QWidget* parent, MainSyncView::CloseSheet) { return new QWidget(parent); };
    hooks.addFolderSheet = [](QWidget* parent, std::function<void(const QUuid&)>, MainSyncView::CloseSheet) {
        return new QWidget(parent);
    };
    MainSyncView view(signedIn, hooks);
    view.resize(1180, 720);
    view.show();
    // The number 6 is the 3 tasks stored as done plus the 3 the engine still has to upload.
    // Together with the first profile sync this gives the window a settled state, so the picture
    // does not depend on the speed of the machine.
    test::waitUntil(
        [&] {
            return signedIn.lastProfileSyncedAt().has_value()
                && signedIn.folderHealth(signedIn.folders().first()).done == 6;
        },
        10000);
    screens.save(view, QStringLiteral("main-06-main-window"));
    view.selectFolder(movies.id);
    screens.save(view, QStringLiteral("main-07-main-window-failed-folder"));
    view.setPalette(darkPalette());
    screens.save(view, QStringLiteral("main-08-main-window-dark"));
    // Privacy mode: the folders' names and paths, and the task's names, masked.
    view.setPalette(QApplication::style()->standardPalette());
    // The palette and the selection go back first, so the masked picture can be compared with the
    // first one of the main window.
    view.selectFolder(signedIn.folders().first().id);
    ShellSettings::setPrivacyMode(signedIn.defaults(), true);
    // The setting is written to the defaults, and this announcement tells the shown window to
    // apply it.
    signedIn.announceSettingsChanged();
    screens.save(view, QStringLiteral("main-08-main-window-privacy"));
    // The folder row under the pointer shows its name and path in place.
    QListView& folders = view.sidebar().listView();
    // visualRect() is in the viewport's coordinates, so the pointer is moved over the viewport and
    // not over the list itself. Row 1 is not the selected row, so the picture shows the hover
    // alone.
    QTest::mouseMove(folders.viewport(), folders.visualRect(folders.model()->index(1, 0)).center());
    // Showing the name takes longer than the 30 ms that save() waits.
    QTest::qWait(400);
    screens.save(view, QStringLiteral("main-08-main-window-privacy-hover"));
    // The pointer goes to the bottom left corner, away from the row it was on, so the hover ends
    // before the privacy mode does.
    QTest::mouseMove(folders.viewport(), QPoint(2, folders.viewport()->height() - 2));
    ShellSettings::setPrivacyMode(signedIn.defaults(), false);
    signedIn.announceSettingsChanged();
}

// The desktop's font at 1, 1.25 and 1.5 times the usual size, light and dark: every text of the
// sign-in steps and the main window keeps its whole height.
TEST(MainScreens, RenderSignInAndMainWindowAtThreeFontSizes)
{
    Screens screens;
    test::AppFixture f;
    // An account per render that meets the authenticator's set-up (done once per account).
    const auto addAccount = [&](int n) {
        peer::ControlPlane::Account a = peer::ControlPlane::demoAccount();
        a.profile.account.username = QStringLiteral("dave%1").arg(n);
        a.password = QStringLiteral("dave-pass");
        a.mfa = peer::ControlPlane::Mfa::Setup;
        a.verifyAfterSetup = true;
        f.plane->addAccount(a);
        return a;
    };
    // Counts on over all sizes and palettes: three sizes in light and dark use dave0 to dave5, and
    // no account is used twice.
    int accounts = 0;
    f.defaults().setString(QStringLiteral("apiBaseURL"), f.server.baseUrl());
    // Every combination is measured, but only some are kept as files. The others still get 30 ms
    // of event loop, because labels can't be measured before their layout is done.
    const auto check = [&](QWidget& view, const QString& name, const test::FontScale& scale, bool dark) {
        const QString file = test::fontScaleShot(name, scale, dark);
        if (test::keepsFontScaleShot(scale, dark))
            screens.save(view, file);
        else
            QTest::qWait(30);
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // the labels that are cut off.
        EXPECT_EQ(test::labelFaults(view), QStringList()) << file.toStdString();
    };
    {
        AppModel& model = f.makeModel();
        for (const test::FontScale& scale : test::fontScales) {
            // The larger font is set before the view is built and lasts until the end of the turn,
            // so the view is laid out with it from the start.
            const test::LargerFont larger(scale);
            for (const bool dark : {false, true}) {
                LoginView login(model);
                if (dark)
                    login.setPalette(darkPalette());
                login.resize(880, 760);
                login.show();
                check(login, QStringLiteral("main-10-sign-in"), scale, dark);
                // The authenticator's set-up step, with a wrong code's error, then its verify step.
                const peer::ControlPlane::Account dave = addAccount(accounts++);
                login.findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText(dave.profile.account.username);
                login.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(dave.password);
                test::await(login.doLogin());
                login.findChild<QLineEdit*>(QStringLiteral("mfaCodeField"))->setText(QStringLiteral("000000"));
                // The wrong code is sent on purpose: its error text takes up room on the card and
                // has to fit as well.
                test::await(login.doMfaConfirm());
                check(login, QStringLiteral("main-12-authenticator-setup"), scale, dark);
                model.setErrorMessage(std::nullopt);
                login.findChild<QLineEdit*>(QStringLiteral("mfaCodeField"))->setText(dave.oneTimeCode);
                test::await(login.doMfaConfirm());
                check(login, QStringLiteral("main-13-authenticator-verify"), scale, dark);
                // All turns share one model, which remembers the authenticator step. Leaving it
                // lets the next LoginView begin with the sign-in form.
                login.leaveMfaStep();
            }
        }
    }
    f.endModel();

    f.storeSignedInState();
    f.storeFolder(QStringLiteral("短剧 · 在遥远的山那边有一座很古老的城市"));
    f.storeFolder(QStringLiteral("电影"));
    AppModel& signedIn = f.makeModel();
    for (const test::FontScale& scale : test::fontScales) {
        const test::LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            // The view is built anew for each size and palette on the same model, and without
            // hooks, since no sheet is opened.
            MainSyncView view(signedIn, {});
            if (dark)
                view.setPalette(darkPalette());
            view.resize(1180, 720);
            view.show();
            check(view, QStringLiteral("main-11-main-window"), scale, dark);
        }
    }
}

// The state is signed in but no folder is stored, so this is the window's empty state. Only the
// sheet for adding a folder is supplied.
TEST(MainScreens, RenderEmptyMainWindow)
{
    Screens screens;
    test::AppFixture f;
    f.storeSignedInState();
    AppModel& model = f.makeModel();
    MainSyncView::Hooks hooks;
    hooks.addFolderSheet = [](QWidget* parent, std::function<void(const QUuid&)>, MainSyncView::CloseSheet) {
        return new QWidget(parent);
    };
    MainSyncView view(model, hooks);
    view.resize(1000, 640);
    view.show();
    screens.save(view, QStringLiteral("main-09-main-window-empty"));
}

} // namespace
} // namespace quillmer
