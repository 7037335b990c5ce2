// The settings window over a model on the simulator: its sections and two forms, and each pane
// as a user meets it.
#include "settingsFixture.h"

#include "support/awaitTask.h"
#include "support/fileDialogPick.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"
#include "support/unwrittenPipe.h"

#include "app/appModel.h"
#include "model/keychainStore.h"
#include "model/shareConfigIO.h"
#include "platform/defaults.h"
#include "shell/settings/accountPane.h"
#include "shell/settings/exportPasswordSheet.h"
#include "shell/settings/generalPane.h"
#include "shell/settings/linkProbeReportBlock.h"
#include "shell/settings/settingsForm.h"
#include "shell/settings/syncPane.h"
#include "shell/settings/uploadLimitText.h"
#include "shell/settings/uploadPane.h"
#include "shell/shellApp.h"
#include "shell/statusBarController.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace quillmer::test {
namespace {

// Reads the address from the defaults and not from the model or the field, so a check against it
// proves the value was really stored. A missing key reads as an empty string.
QString storedUrl(AppFixture& f)
{
    return f.defaults().string(QStringLiteral("apiBaseURL")).value_or(QString());
}

// Answers the next modal message box with the button of that text.
void answerNextMessageBox(const QString& button)
{
    // Must be called before the step that opens the box: the zero timer fires once that step spins
    // the event loop, and the wait then gives the box up to five seconds to appear. Called
    // afterwards it would come too late, because the test would already be waiting on an
    // unanswered box.
    QTimer::singleShot(0, [button] {
        (void)QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                              5000);
        // Looked up again after the wait, because the wait can also end by running out of time. In
        // that case nothing is clicked and the helper gives up quietly, so the failure shows in
        // the calling test.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button) {
                // Clicking may close the box, so the helper returns at once and does not touch the
                // box or its buttons again. Buttons are matched by their exact text; a changed
                // label leaves the box open.
                b->click();
                return;
            }
        }
    });
}

// Opens both forms in turn, first the window of its own and then the sheet over the main window,
// and checks what differs between them: close button, minimum height, modality and Escape.
TEST_F(SettingsTest, SectionsTitleAndTheTwoForms)
{
    SettingsWindow& w = open();
    ASSERT_EQ(w.sidebar()->count(), 4);
    const QStringList titles{"账号与 API", "本机偏好", "上传限流", "同步与链路"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.sidebar()->item(i)->text(), titles[i]);
    EXPECT_EQ(w.section(), SettingsSection::account);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("账号与 API"));
    // Choosing a row in the sidebar is the way a user changes section; the section and the window
    // title both have to follow it.
    w.sidebar()->setCurrentRow(3);
    EXPECT_EQ(w.section(), SettingsSection::sync);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("同步与链路"));
    // The window of its own: no close bar, 420 high is enough, and Escape does not close it.
    EXPECT_FALSE(w.showsCloseButton());
    EXPECT_EQ(w.minimumSize(), QSize(640, 420));
    // The key goes to the sidebar, a child, so the check covers Escape arriving from inside the
    // window as it would for a user.
    QTest::keyClick(w.sidebar(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());

    mainWindow.resize(900, 600);
    mainWindow.show();
    SettingsWindow& sheet = open(true, &mainWindow);
    EXPECT_EQ(sheet.section(), SettingsSection::account);
    ASSERT_TRUE(sheet.showsCloseButton());
    EXPECT_EQ(sheet.closeButton()->text(), QStringLiteral("关闭"));
    EXPECT_EQ(sheet.minimumSize(), QSize(640, 480));
    // Window modality blocks the main window under the sheet and leaves other top-level windows
    // usable.
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    // The spy counts from here on, so it has to exist before Escape is pressed. One close must
    // announce itself exactly once, even though it starts from a key press in a child field.
    QSignalSpy closed(&sheet, &SettingsWindow::closed);
    sheet.activateWindow();
    QTest::keyClick(sheet.accountPane().apiField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

// Runs the same sign-out in both forms. The sheet closes itself when the sign-out is done, while
// the window of its own stays open for the next sign-in.
TEST_F(SettingsTest, SigningOutFromTheSheetClosesItAndTheWindowStays)
{
    fixture.storeSignedInState();
    mainWindow.show();
    SettingsWindow& sheet = open(true, &mainWindow);
    EXPECT_EQ(sheet.accountPane().findChild<FormLabel*>(QStringLiteral("shownUserName"))->fullText(),
              QStringLiteral("demo"));
    // The sign-out is a coroutine, so the test waits for its end before looking. The sheet is
    // hidden then but not destroyed, which is why its labels can still be read below.
    await(sheet.accountPane().signOut());
    EXPECT_FALSE(fixture.model().isLoggedIn());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.accountPane().findChild<FormLabel*>(QStringLiteral("shownUserName"))->fullText(),
              QStringLiteral("—"));

    // The first half ended the session, so a signed-in state is stored again and the old model is
    // dropped; the next open() then starts from that state.
    fixture.storeSignedInState();
    fixture.endModel();
    SettingsWindow& w = open();
    await(w.accountPane().signOut());
    EXPECT_TRUE(w.isVisible());
}

// Walks one field through each way an edit can end: Return, loss of focus and closing the window.
// Each step starts from the address the step before it stored, so their order matters.
TEST_F(SettingsTest, TheAddressFieldCommitsOnReturnFocusOutAndClosingNeverPerKeystroke)
{
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://old.example"));
    SettingsWindow& w = open();
    QLineEdit* field = w.accountPane().apiField();
    EXPECT_EQ(field->text(), QStringLiteral("https://old.example"));

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("new.exam"));
    // Half-typed: nothing stored, the client still talks to the old host.
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://old.example"));
    QTest::keyClicks(field, QStringLiteral("ple/"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("https://new.example"));
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://new.example"));
    // A commit writes the address to the keyring as well as to the defaults; a later start can
    // restore it from there when the defaults have lost it.
    EXPECT_EQ(fixture.credentials.items.value(KeychainStore::apiBaseURLAccount), QStringLiteral("https://new.example"));

    // Backspacing to nothing and pressing Return stores nothing and shows the stored address.
    field->selectAll();
    // Emptying the field is itself an edit under way, so the stored address must survive both the
    // empty text and the Return that follows.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://new.example"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("https://new.example"));

    // Leaving the field commits an edit.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("third.example"));
    // Moving the focus to the sidebar is what makes the field lose it. No Return is pressed here,
    // so the focus change alone has to commit.
    w.sidebar()->setFocus();
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://third.example"));

    // Closing the window commits an edit still in the field.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("fourth.example"));
    // The field still has the focus and an uncommitted edit at this point. Closing only hides the
    // window, which is why the same reference is shown again below.
    w.close();
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://fourth.example"));

    // A field the user did not touch commits nothing on leaving.
    fixture.model().commitAPIBaseURL(QStringLiteral("https://elsewhere.example"));
    w.show();
    field->setFocus();
    w.sidebar()->setFocus();
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://elsewhere.example"));
}

// Covers the two starts without an address in the defaults: nothing stored anywhere, which gives
// an empty field, and an address left in the keyring alone.
TEST_F(SettingsTest, AFreshWindowOpensWithTheStoredAddressOrEmpty)
{
    SettingsWindow& empty = open();
    EXPECT_EQ(empty.accountPane().apiField()->text(), QString());
    // The window goes before the model, since its panes work on that model by reference.
    closeWindow();
    fixture.endModel();
    // Only the keyring still holds it: opening writes it back to the defaults and shows it.
    fixture.credentials.items.insert(KeychainStore::apiBaseURLAccount, QStringLiteral("https://kept.example"));
    // The keyring entry has to be in place before this call, because the restoring happens on
    // opening and not later.
    SettingsWindow& w = open();
    EXPECT_EQ(w.accountPane().apiField()->text(), QStringLiteral("https://kept.example"));
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://kept.example"));
}

// The address stored elsewhere (a sign-in at another address, an import from the sheet) shows in
// an open window at once, so a later edit starts from it; an edit under way stays the user's.
TEST_F(SettingsTest, TheFieldFollowsTheStoredAddressUnlessBeingEdited)
{
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://old.example"));
    SettingsWindow& w = open();
    QLineEdit* field = w.accountPane().apiField();
    ASSERT_EQ(field->text(), QStringLiteral("https://old.example"));

    // Going through the model is what tells the open window about the change. Writing straight to
    // the defaults would store the address without any notice.
    fixture.model().commitAPIBaseURL(QStringLiteral("https://signed-in.example"));
    EXPECT_EQ(field->text(), QStringLiteral("https://signed-in.example"));
    // Entering and leaving without typing must not count as an edit. Were the field to hold a
    // stale address and commit it here, it would undo the change made above.
    field->setFocus();
    w.sidebar()->setFocus();
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://signed-in.example"));

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("typing.example"));
    // The stored address changes to meanwhile.example while the user is typing. The field keeps
    // the typed text, and the Return below then stores typing.example over it: the last commit
    // wins.
    fixture.model().commitAPIBaseURL(QStringLiteral("https://meanwhile.example"));
    EXPECT_EQ(field->text(), QStringLiteral("typing.example"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://typing.example"));
}

// The settings window of its own is built anew at every opening: it starts on the account
// section with the address stored now, whatever the last one showed.
TEST_F(SettingsTest, EveryOpeningOfTheSettingsWindowStartsFresh)
{
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://old.example"));
    SettingsWindow::Hooks hooks;
    // An empty optional stands for a cancelled dialog, so no real file dialog can open during this
    // test.
    hooks.chooseFile = [](const ShareConfigIO::FileDialog&) { return std::optional<QString>(); };
    hooks.launchAtLogin = launchSetup;
    auto shell = std::make_unique<ShellApp>(fixture.environment(), RootView::Screens{}, hooks);
    // With an empty quit function, a request to quit coming from the shell does nothing here and
    // the test process keeps running.
    shell->setQuit([] {});
    // Asks the shell for its settings window on each check instead of keeping a reference, because
    // the window is replaced between openings. The wait allows for an address that reaches the
    // field a little after the window opens.
    const auto fieldShows = [&shell](const QString& url) {
        return QTest::qWaitFor([&] { return shell->settingsWindow().accountPane().apiField()->text() == url; }, 5000);
    };

    shell->openSettings();
    EXPECT_TRUE(fieldShows(QStringLiteral("https://old.example")));
    // Moves away from the first section so that the next two openings can be told apart: a window
    // still open keeps the upload section, a rebuilt one is back on the account section.
    shell->settingsWindow().setSection(SettingsSection::upload);
    // Opening it again while it is open only brings it forward.
    shell->openSettings();
    EXPECT_EQ(shell->settingsWindow().section(), SettingsSection::upload);
    shell->settingsWindow().close();

    // Stored while the window was closed, by a way that tells no window.
    shell->model().defaults().setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://new.example"));
    shell->openSettings();
    EXPECT_TRUE(shell->settingsWindow().isVisible());
    EXPECT_EQ(shell->settingsWindow().section(), SettingsSection::account);
    EXPECT_TRUE(fieldShows(QStringLiteral("https://new.example")));
    shell->settingsWindow().close();
    shell.reset();
    // Objects handed to deleteLater wait for an event loop that this test does not run again.
    // Sending these events by hand destroys them now, while the fixture they may still use is
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Exports to a file, changes the stored values, imports the same file and checks that they came
// back; a file of another format then has to fail without storing.
TEST_F(SettingsTest, ExportThenImportRoundTripsThroughAFile)
{
    fixture.storeSignedInState();
    // With a password in the keyring the export has no need to ask for one, so the password sheet
    // stays out of this test.
    fixture.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("demo-pass"));
    fixture.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral("demo"));
    SettingsWindow& w = open();
    AccountPane& pane = w.accountPane();
    const QString path = fixture.dir.filePath(QStringLiteral("shared.vantoqshare.json"));

    // Cancelling the save dialog: no file, no message.
    chosenPath.reset();
    // Not awaited: the file hook answers at once with a cancel, so the export is already over when
    // the call returns and the message can be checked on the next line.
    pane.exportShare();
    EXPECT_TRUE(pane.shareMessage()->isHidden());
    chosenPath = path;
    await(pane.exportShare());
    EXPECT_EQ(pane.shareMessage()->fullText(), QStringLiteral("已导出配置文件"));
    EXPECT_EQ(pane.shareMessage()->tone(), UiTone::Role::secondary);
    // Two dialogs were asked for, the cancelled one and the answered one. The last proposed a file
    // name carrying the user name, demo.
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.last().proposedFileName, QStringLiteral("quillmer_demo.vantoqshare.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QuillmerShareConfig written = ShareConfigIO::decode(file.readAll());
    EXPECT_EQ(written.api_base_url, fixture.server.baseUrl());
    EXPECT_EQ(written.password, QStringLiteral("demo-pass"));

    // Same address while signed in: imported without signing out.
    fixture.credentials.items.remove(KeychainStore::loginPasswordAccount);
    fixture.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral("someone"));
    // The chosen path is still the exported file, and its address is the one signed in to. That is
    // why no question comes up and the session goes on.
    await(pane.importShare());
    EXPECT_TRUE(fixture.model().isLoggedIn());
    EXPECT_EQ(fixture.credentials.items.value(KeychainStore::loginPasswordAccount), QStringLiteral("demo-pass"));
    EXPECT_EQ(fixture.defaults().string(QStringLiteral("lastLoginUsername")), QStringLiteral("demo"));
    EXPECT_EQ(pane.shareMessage()->fullText(),
              QStringLiteral("已导入 demo @ ") + fixture.server.baseUrl()
                  + QStringLiteral("。若已登录，建议退出后用新账号重新登录。"));

    // A broken file: one red line, nothing stored.
    QFile broken(fixture.dir.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // This is well-formed JSON with a foreign format name, so it is the check of the contents that
    // has to refuse it, not the JSON parser.
    broken.write("{\"format\": \"other\"}");
    // Closing flushes the bytes to the disk before the import opens the same file.
    broken.close();
    chosenPath = broken.fileName();
    await(pane.importShare());
    EXPECT_EQ(pane.shareMessage()->fullText(), QStringLiteral("无法解析配置文件"));
    EXPECT_EQ(pane.shareMessage()->tone(), UiTone::Role::red);
}

// Imports the same file twice. Cancelling the question must leave session and address as they
// were; confirming it signs out and then takes over the new address.
TEST_F(SettingsTest, ImportingAnotherAddressWhileSignedInSignsOutFirstWhenConfirmed)
{
    fixture.storeSignedInState();
    const QString path = fixture.dir.filePath(QStringLiteral("colleague.vantoqshare.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ShareConfigIO::encode(QuillmerShareConfig::forExport(QStringLiteral("other.example/"),
                                                                    QStringLiteral("colleague"), QStringLiteral("pw"),
                                                                    QDateTime::currentDateTimeUtc())));
    file.close();
    chosenPath = path;
    SettingsWindow& w = open();
    AccountPane& pane = w.accountPane();
    const QString before = storedUrl(fixture);

    // Set up before the import starts, since the await below does not return until the box has
    // been answered.
    answerNextMessageBox(QStringLiteral("取消"));
    await(pane.importShare());
    EXPECT_TRUE(fixture.model().isLoggedIn());
    EXPECT_EQ(storedUrl(fixture), before);
    EXPECT_TRUE(pane.shareMessage()->isHidden());

    // Counted just before the confirmed import, so the check is on the difference of one and holds
    // whatever requests came earlier.
    const int logouts = int(fixture.server.requests("POST", "/v1/mac-sync/logout").size());
    answerNextMessageBox(QStringLiteral("退出并导入"));
    await(pane.importShare());
    // The sign-out has to run before the address changes. In the other order the logout request
    // would go to other.example, and the simulator's count would not rise.
    EXPECT_FALSE(fixture.model().isLoggedIn());
    // The sign-out went to the old host, with the old session.
    EXPECT_EQ(int(fixture.server.requests("POST", "/v1/mac-sync/logout").size()), logouts + 1);
    EXPECT_EQ(storedUrl(fixture), QStringLiteral("https://other.example"));
    // The field shows the imported address, so the next edit does not overwrite it.
    EXPECT_EQ(pane.apiField()->text(), QStringLiteral("https://other.example"));
    EXPECT_EQ(pane.shareMessage()->fullText(),
              QStringLiteral("已导入 colleague @ https://other.example。若已登录，建议退出后用新账号重新登录。"));
}

// No password is in the keyring here, so each export opens the password sheet first and continues
// to the save dialog when the sheet is confirmed. Three rounds cover a cancelled save, a finished
// export and Escape.
TEST_F(SettingsTest, ExportWithoutAStoredPasswordAsksForOne)
{
    fixture.storeSignedInState();
    SettingsWindow& w = open();
    AccountPane& pane = w.accountPane();
    // The save dialog that follows the sheet will answer with a cancel.
    chosenPath.reset();
    pane.exportShare();
    ExportPasswordSheet* sheet = pane.passwordSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
    // An empty password cannot be exported: the button stays off until something is typed.
    EXPECT_FALSE(sheet->exportButton()->isEnabled());
    // The blanks around the word are deliberate; they must reach the file untrimmed, as the second
    // round checks.
    QTest::keyClicks(sheet->passwordField(), QStringLiteral(" typed "));
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    // Cancelling the save dialog after the sheet: no message, no file, the sheet gone.
    sheet->exportButton()->click();
    EXPECT_TRUE(pane.shareMessage()->isHidden());
    EXPECT_FALSE(sheet->isVisible());
    // A hidden sheet is still alive until its deferred deletion runs. Only then does the pane
    // report that it has no sheet, and the next export can open a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane.passwordSheet(), nullptr);

    const QString path = fixture.dir.filePath(QStringLiteral("typed.vantoqshare.json"));
    chosenPath = path;
    pane.exportShare();
    ASSERT_NE(pane.passwordSheet(), nullptr);
    QTest::keyClicks(pane.passwordSheet()->passwordField(), QStringLiteral(" typed "));
    // Return in the field does the same as the export button.
    QTest::keyClick(pane.passwordSheet()->passwordField(), Qt::Key_Return);
    // The task returned by this export was dropped, so there is nothing to await; the message is
    // the sign that the file has been written.
    ASSERT_TRUE(waitUntil([&] { return pane.shareMessage()->fullText() == QStringLiteral("已导出配置文件"); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The password exactly as typed, used once and not stored.
    EXPECT_EQ(ShareConfigIO::decode(file.readAll()).password, QStringLiteral(" typed "));
    EXPECT_FALSE(fixture.credentials.items.contains(KeychainStore::loginPasswordAccount));

    // Escape closes the password sheet only.
    pane.exportShare();
    ASSERT_NE(pane.passwordSheet(), nullptr);
    QTest::keyClick(pane.passwordSheet()->passwordField(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
}

// A share file that never answers (a pipe nobody writes, as a file on a mount that stopped
// answering) holds up neither the window nor the next import. The import left waiting changes
// nothing once its file answers, and neither does one whose pane went meanwhile.
TEST_F(SettingsTest, AnImportFromAFileThatNeverAnswersHoldsNothingUp)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The files carry the simulator's own address and nobody is signed in, so the imports below
    // ask no question and differ only in the user name.
    const auto shareFile = [&](const QString& user) {
        return ShareConfigIO::encode(
            QuillmerShareConfig::forExport(fixture.server.baseUrl(), user, QStringLiteral("pw"), now));
    };
    const auto lastUser = [&] { return fixture.defaults().string(QStringLiteral("lastLoginUsername")); };
    UnwrittenPipe pipe(fixture.dir.filePath(QStringLiteral("pipes")), QStringLiteral("first.json"));
    SettingsWindow& w = open();
    AccountPane& pane = w.accountPane();

    chosenPath = pipe.path();
    // Runs up to the point where the import has to wait for the file, then returns. The task is
    // kept so that its end can be awaited later.
    QCoro::Task<> waiting = pane.importShare();
    EXPECT_FALSE(pipe.heldTooLong()) << "the window waited for the pipe";
    EXPECT_TRUE(pane.shareMessage()->isHidden());

    chosenPath = fixture.dir.write(QStringLiteral("second.json"), shareFile(QStringLiteral("second")));
    // A later import completes while the earlier one is still waiting, so imports must not queue
    // behind each other.
    await(pane.importShare());
    const QString secondImported = QStringLiteral("已导入 second @ ") + fixture.server.baseUrl()
        + QStringLiteral("。若已登录，建议退出后用新账号重新登录。");
    EXPECT_EQ(pane.shareMessage()->fullText(), secondImported);
    // The first file answers only now, after the second import is done. Its contents are valid,
    // yet they must be dropped: the user name stays second, and so does the message.
    ASSERT_TRUE(pipe.feed(shareFile(QStringLiteral("first"))));
    await(std::move(waiting));
    EXPECT_EQ(lastUser(), QStringLiteral("second"));
    EXPECT_EQ(pane.shareMessage()->fullText(), secondImported);

    UnwrittenPipe another(fixture.dir.filePath(QStringLiteral("pipes")), QStringLiteral("third.json"));
    chosenPath = another.path();
    QCoro::Task<> orphaned = pane.importShare();
    // Takes the pane away with an import still pending. The coroutine then resumes without a pane,
    // so it must neither touch it nor store what it has read.
    closeWindow();
    ASSERT_TRUE(another.feed(shareFile(QStringLiteral("third"))));
    // The defaults belong to the fixture and outlive the window, so the result can still be
    // checked there.
    await(std::move(orphaned));
    EXPECT_EQ(lastUser(), QStringLiteral("second"));
}

// Writing to a mount that stops answering: the export comes back at once, and the mount's refusal
// (it is read-only) arrives once it answers.
TEST_F(SettingsTest, AnExportToAMountThatStopsAnsweringComesBackAtOnce)
{
    StalledMount mount(fixture.dir.filePath(QStringLiteral("stall")));
    // The stalled mount cannot be set up on every machine; the test is then skipped with the
    // reason instead of failing.
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    fixture.storeSignedInState();
    // Having a stored password keeps the password sheet out of the way, so the export goes
    // straight on to the file.
    fixture.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("demo-pass"));
    AccountPane& pane = open().accountPane();
    chosenPath = mount.path(QStringLiteral("shared.vantoqshare.json"));
    // Held only after the window is open and just before the export, so that a delay can come from
    // the export alone.
    mount.hold();
    QCoro::Task<> exporting = pane.exportShare();
    EXPECT_FALSE(mount.heldTooLong()) << "the window waited for the mount";
    EXPECT_TRUE(pane.shareMessage()->isHidden());
    mount.release();
    await(std::move(exporting));
    // Only the start of the message is compared, because the rest is the reason given for the
    // refusal. The file name appears without its directory.
    EXPECT_TRUE(pane.shareMessage()->fullText().startsWith(QStringLiteral("无法写入文件“shared.vantoqshare.json”：")))
        << pane.shareMessage()->fullText().toStdString();
    EXPECT_EQ(pane.shareMessage()->tone(), UiTone::Role::red);
}

// The real dialogs open without an event loop of their own: each call comes back with its dialog
// open, and the dialog's answer arrives through a slot.
TEST_F(SettingsTest, TheShareDialogsAnswerWithoutALoopOfTheirOwn)
{
    fixture.storeSignedInState();
    fixture.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("demo-pass"));
    fixture.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral("demo"));
    AppModel& model = fixture.makeModel();
    QWidget window;
    // Empty hooks leave the pane with its real dialogs, unlike the other tests here, which answer
    // through the fixture. The window is the pane's parent and deletes it.
    auto* pane = new AccountPane(model, {}, {}, &window);
    window.show();
    // Were a dialog to run a loop of its own, this would end it after a while, so the test fails
    // instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    // Rejects whatever dialog is visible, which would end a nested loop and let the blocked call
    // return. The window is the context object, so the connection ends with it.
    QObject::connect(&rescue, &QTimer::timeout, &window, [&window] {
        for (QDialog* dialog : window.findChildren<QDialog*>()) {
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    rescue.start(15000);
    // Checks visibility as well as the name: a closed dialog may still be a child of the window
    // for a while, and the save and open dialogs share one object name.
    const auto shown = [&window](const QString& name) -> QDialog* {
        for (QDialog* dialog : window.findChildren<QDialog*>(name)) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };

    const QString path = fixture.dir.filePath(QStringLiteral("saved.vantoqshare.json"));
    QCoro::Task<> exporting = pane->exportShare();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("shareFileDialog")) != nullptr; }))
        << "the save dialog held the export until it closed";
    // The cast relies on the object name alone, so that name must stay reserved for file dialogs.
    auto* saver = static_cast<QFileDialog*>(shown(QStringLiteral("shareFileDialog")));
    EXPECT_EQ(saver->acceptMode(), QFileDialog::AcceptSave);
    test::pickInFileDialog(*saver, path);
    // The dialog's answer resumes the export; the file is complete when the task has finished.
    await(std::move(exporting));
    EXPECT_EQ(pane->shareMessage()->fullText(), QStringLiteral("已导出配置文件"));
    EXPECT_EQ(ShareConfigIO::importFromFile(path).password, QStringLiteral("demo-pass"));

    // Another address while signed in: the open dialog, then the confirmation.
    const QString shared = fixture.dir.write(QStringLiteral("colleague.json"),
                                             ShareConfigIO::encode(QuillmerShareConfig::forExport(
                                                 QStringLiteral("other.example"), QStringLiteral("colleague"),
                                                 QStringLiteral("pw"), QDateTime::currentDateTimeUtc())));
    // Both dialogs of this import are answered from the test itself while the task is pending:
    // first the file, then the question about signing out.
    QCoro::Task<> importing = pane->importShare();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("shareFileDialog")) != nullptr; }))
        << "the open dialog held the import until it closed";
    auto* opener = static_cast<QFileDialog*>(shown(QStringLiteral("shareFileDialog")));
    EXPECT_EQ(opener->acceptMode(), QFileDialog::AcceptOpen);
    test::pickInFileDialog(*opener, shared);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("importSignOutConfirm")) != nullptr; }))
        << "the confirmation held the import until it closed";
    // The last dialog is up and each call has returned, so the timer has no more to guard.
    // Stopping it keeps it from rejecting the confirmation.
    rescue.stop();
    for (QAbstractButton* button :
         static_cast<QMessageBox*>(shown(QStringLiteral("importSignOutConfirm")))->buttons()) {
        if (button->text() == QStringLiteral("退出并导入"))
            button->click();
    }
    await(std::move(importing));
    EXPECT_FALSE(model.isLoggedIn());
    EXPECT_EQ(pane->shareMessage()->fullText(),
              QStringLiteral("已导入 colleague @ https://other.example。若已登录，建议退出后用新账号重新登录。"));
}

// Checks the starting state of each switch, then clicks them and reads the settings back through
// the model, so a switch that only changes its own look would fail.
TEST_F(SettingsTest, GeneralPaneTogglesWriteTheirSettings)
{
    SettingsWindow& w = open();
    GeneralPane& pane = w.generalPane();
    AppModel& model = fixture.model();
    // Launch at login is read back off the GUI thread, a moment after the window appeared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.launchHint()->fullText() == QStringLiteral("未启用"); }, 5000));
    EXPECT_FALSE(pane.launchToggle()->isChecked());
    EXPECT_TRUE(pane.statusIconToggle()->isChecked());
    EXPECT_FALSE(pane.privacyToggle()->isChecked());
    EXPECT_TRUE(pane.notifyToggle()->isChecked());
    EXPECT_TRUE(pane.dockSpeedToggle()->isChecked());
    EXPECT_EQ(pane.findChild<FormLabel*>(QStringLiteral("versionText"))->fullText(), QStringLiteral("v2.0.9 (118)"));

    // The tray icon follows its switch at once.
    StatusBarController tray(model.defaults(), {});
    // Attaching is what lets the tray hear of changed settings; the clicks below then install and
    // remove the icon without further calls.
    tray.attach(&model);
    EXPECT_TRUE(tray.isInstalled());

    QSignalSpy settings(&model, &AppModel::settingsChanged);
    pane.privacyToggle()->click();
    EXPECT_TRUE(ShellSettings::privacyMode(model.defaults()));
    pane.statusIconToggle()->click();
    EXPECT_FALSE(ShellSettings::showStatusBarIcon(model.defaults()));
    EXPECT_FALSE(tray.isInstalled());
    pane.statusIconToggle()->click();
    EXPECT_TRUE(tray.isInstalled());
    // Leaves the icon switched off again, after one round of off and on has shown that it follows
    // both ways.
    pane.statusIconToggle()->click();
    pane.notifyToggle()->click();
    EXPECT_FALSE(model.notifyOnUploadComplete());
    pane.dockSpeedToggle()->click();
    EXPECT_EQ(model.defaults().boolean(QStringLiteral("dockShowUploadSpeed")), false);
    // Six clicks came before this. The count is a lower bound, so the test does not fix how many
    // signals a single click sends.
    EXPECT_GE(settings.count(), 4);
    // A change made elsewhere shows at once.
    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();
    EXPECT_FALSE(pane.privacyToggle()->isChecked());
}

// Takes one switch through three clicks: a request that still needs approval, a refusal that falls
// back to an autostart file, and switching off again.
TEST_F(SettingsTest, LaunchAtLoginShowsWhatTheDesktopReports)
{
    // The desktop takes the request but reports that the user still has to approve it.
    loginItems.afterRegistration = LoginItemService::Status::requiresApproval;
    SettingsWindow& w = open();
    GeneralPane& pane = w.generalPane();
    // The status is read back off the GUI thread: each click settles a moment later.
    const auto settles = [&pane](const QString& hint) {
        return QTest::qWaitFor([&] { return pane.launchHint()->fullText() == hint; }, 5000);
    };
    pane.launchToggle()->click();
    // Refused until approved: the switch springs back and the error shows.
    EXPECT_TRUE(settles(QStringLiteral("等待系统批准：请到系统设置的应用权限中允许")));
    EXPECT_FALSE(pane.launchToggle()->isChecked());
    EXPECT_TRUE(pane.launchError()->isVisibleTo(&pane));
    EXPECT_EQ(pane.launchError()->fullText(),
              QStringLiteral("已请求开机启动，请在系统设置的应用权限中允许 quillmer 在后台运行"));
    // The wish is stored apart from the state. It stays true although the switch is off, because
    // the user asked for it and only the approval is outstanding.
    EXPECT_EQ(fixture.model().defaults().boolean(QStringLiteral("launchAtLoginPreferred")), true);
    EXPECT_EQ(pane.launchHint()->fullText(), QStringLiteral("等待系统批准：请到系统设置的应用权限中允许"));

    // The desktop refuses outright: our own autostart entry, and the error clears.
    loginItems.current = LoginItemService::Status::notRegistered;
    loginItems.accepts = false;
    pane.launchToggle()->click();
    EXPECT_TRUE(settles(QStringLiteral("已通过自启动项启用")));
    EXPECT_TRUE(pane.launchToggle()->isChecked());
    EXPECT_FALSE(pane.launchError()->isVisibleTo(&pane));
    // The file must really be on the disk: with the desktop refusing, it is what starts the
    // program at login.
    EXPECT_TRUE(QFile::exists(LaunchAtLogin::autostartEntryPath(launchSetup)));

    pane.launchToggle()->click();
    EXPECT_TRUE(settles(QStringLiteral("未启用")));
    EXPECT_FALSE(pane.launchToggle()->isChecked());
    // Switching off has to remove the file too. If it stayed, the program would still start at
    // login while the switch shows off.
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::autostartEntryPath(launchSetup)));
    EXPECT_EQ(fixture.model().defaults().boolean(QStringLiteral("launchAtLoginPreferred")), false);
}

TEST_F(SettingsTest, LaunchAtLoginNothingCouldBeReadBackShowsAsUnknown)
{
    // The desktop granted a request once but keeps nothing we can read.
    loginItems.current = LoginItemService::Status::unverifiable;
    SettingsWindow& w = open();
    GeneralPane& pane = w.generalPane();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return pane.launchHint()->fullText()
                == QStringLiteral("已向桌面申请登录时启动，但读不到它写下的自启动项，无法确认是否仍然有效");
        },
        5000));
    // Neither on nor off can be claimed, so the switch shows the middle state rather than a guess.
    EXPECT_EQ(pane.launchToggle()->checkState(), Qt::PartiallyChecked);

    // A click from there asks for it to be on.
    loginItems.accepts = false;
    pane.launchToggle()->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pane.launchHint()->fullText() == QStringLiteral("已通过自启动项启用"); }, 5000));
    EXPECT_EQ(pane.launchToggle()->checkState(), Qt::Checked);
    EXPECT_TRUE(QFile::exists(LaunchAtLogin::autostartEntryPath(launchSetup)));
}

TEST_F(SettingsTest, LoginItemsButtonSaysWhereTheEntryIsWithoutDesktopSettings)
{
    SettingsWindow& w = open();
    auto* button = w.generalPane().findChild<QPushButton*>(QStringLiteral("openLoginItemsButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(&w.generalPane()));
    // No GNOME or KDE settings on the PATH: the button shows where the entry is instead.
    const TempDir empty;
    const QByteArray path = qgetenv("PATH");
    // An empty directory as the whole PATH makes the lookup of desktop settings programs find
    // nothing, whatever is installed on the machine.
    qputenv("PATH", QFile::encodeName(empty.path()));
    button->click();
    // Restored straight after the click and before the assertions, because a failing ASSERT leaves
    // the test at once and would pass the empty PATH on to later tests.
    qputenv("PATH", path);
    // Found by name while it is open: the click has already returned, so the box does not hold up
    // the caller.
    auto* box = w.findChild<QMessageBox*>(QStringLiteral("autostartInstructions"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(LaunchAtLogin::autostartEntryPath(launchSetup))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("取消勾选「开机时自动启动 quillmer」")));
    box->accept();
}

TEST_F(SettingsTest, UpdateButtonFollowsTheCheck)
{
    serveUpdate(QStringLiteral("修复"));
    int alerts = 0;
    fixture.hooks.presentSystemAlert = [&](const QString&, const QString&) { ++alerts; };
    // Declines the update on offer, so the check ends at the question and goes no further.
    fixture.hooks.confirmUpdate = [](const QString&, const QString&, const QString&,
                                     const QString&) -> QCoro::Task<bool> { co_return false; };
    SettingsWindow& w = open();
    GeneralPane& pane = w.generalPane();
    EXPECT_TRUE(pane.updateButton()->isEnabled());
    EXPECT_TRUE(pane.updateIndicator()->isHidden());
    pane.updateButton()->click();
    // Checked straight after the click, with no event loop in between: the button has to be off
    // before the first answer can arrive, or a second click could start another check.
    EXPECT_FALSE(pane.updateButton()->isEnabled());
    EXPECT_FALSE(pane.updateIndicator()->isHidden());
    // The button coming back on marks the end of the check, and the indicator must be hidden by
    // then.
    ASSERT_TRUE(waitUntil([&] { return pane.updateButton()->isEnabled(); }));
    EXPECT_EQ(pane.updateButton()->text(), QStringLiteral("检查更新"));
    EXPECT_TRUE(pane.updateIndicator()->isHidden());
}

TEST_F(SettingsTest, UploadPaneStepsAndKeepsTheStoredSpeed)
{
    // The stored 20 lies above the allowed 8, so the stepper shows 8, and one step down gives 7
    // and not 19.
    fixture.defaults().setInteger(QStringLiteral("localMaxConcurrency"), 20);
    // 0.04 MB/s: shown as 0.04, never as 0, and tabbing through keeps it.
    fixture.defaults().setInteger(QStringLiteral("localSpeedLimitBps"), 41943);
    SettingsWindow& w = open();
    w.setSection(SettingsSection::upload);
    UploadPane& pane = w.uploadPane();
    AppModel& model = fixture.model();
    EXPECT_EQ(pane.concurrencyStepper()->value(), 8);
    EXPECT_EQ(pane.concurrencyStepper()->text(), QStringLiteral("并发数：8"));
    pane.concurrencyStepper()->stepDown();
    EXPECT_EQ(model.localMaxConcurrency(), 7);
    // At the lower end a further step down changes nothing; the value stays 1.
    pane.concurrencyStepper()->setValue(1);
    pane.concurrencyStepper()->stepDown();
    EXPECT_EQ(model.localMaxConcurrency(), 1);

    QLineEdit* field = pane.speedField();
    EXPECT_EQ(field->text(), QStringLiteral("0.04"));
    field->setFocus();
    // The field was entered and left without typing, so the stored bytes must stay exactly as they
    // were.
    w.sidebar()->setFocus();
    EXPECT_EQ(model.localSpeedLimitBps(), 41943);

    // One MB/s is 1048576 bytes: 1.5 gives 1572864, and 0.3 gives 314572.8, cut to 314572. Text
    // that is no finite number keeps the value from the row before, so the order of the rows
    // matters. 8796093022208 is 2^43; times 2^20 it makes 2^63, one more than a qint64 holds, and
    // is refused. A negative number is stored as 0.
    const QList<std::pair<QString, qint64>> entries{{"1.5", 1572864}, {"0.3", 314572}, {"abc", 314572},
                                                    {"", 314572},     {"inf", 314572}, {"8796093022208", 314572},
                                                    {"-5", 0}};
    for (const auto& [typed, stored] : entries) {
        field->setFocus();
        field->selectAll();
        // Empties the field before typing, so that what gets committed is this entry alone and
        // nothing left from the last round.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(model.localSpeedLimitBps(), stored) << typed.toStdString();
        // After Return the field shows the stored limit in its usual form, so refused text such as
        // abc does not stay on screen.
        EXPECT_EQ(field->text(), UploadLimitText::fieldText(stored)) << typed.toStdString();
    }
    // No profile: the account's concurrency is the engine's 8.
    QStringList texts;
    for (FormLabel* l : pane.findChildren<FormLabel*>())
        texts << l->fullText();
    EXPECT_TRUE(texts.contains(QStringLiteral("限制同时上传的分片数；不会超过账号上限（当前 8）")));
}

TEST_F(SettingsTest, SyncPaneShowsTheProfileAndProbesTheLinks)
{
    // Nobody is signed in yet: there is no profile to show and no link to probe, but a refresh can
    // still be asked for.
    SettingsWindow& signedOut = open();
    SyncPane& empty = signedOut.syncPane();
    EXPECT_FALSE(empty.probeButton()->isEnabled());
    EXPECT_TRUE(empty.refreshButton()->isEnabled());
    EXPECT_TRUE(empty.reportBlock()->isHidden());
    QStringList texts;
    for (FormLabel* l : empty.findChildren<FormLabel*>())
        texts << l->fullText();
    EXPECT_TRUE(texts.contains(QStringLiteral("尚未拉取配置")));
    closeWindow();
    fixture.endModel();

    fixture.storeSignedInState();
    SettingsWindow& w = open();
    w.setSection(SettingsSection::sync);
    SyncPane& pane = w.syncPane();
    // The test asks for no refresh; opening with a signed-in state is enough to bring the profile
    // in.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().lastProfileSyncedAt().has_value(); }));
    texts.clear();
    for (FormLabel* l : pane.findChildren<FormLabel*>())
        texts << l->fullText();
    // The list match compares whole label texts, so an entry such as 4 must be a label of its own
    // and not part of a longer one.
    for (const char* expected :
         {"node-east-1", "incoming/long", "4", "不限", "直连", "2 套", "华东一号（node-east-1）", "上次同步"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("targetRow")).size(), 2);

    ASSERT_TRUE(pane.probeButton()->isEnabled());
    pane.probeButton()->click();
    // Waits longer than elsewhere, since the probe has to finish with the links before there is a
    // report.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().linkProbeReport().has_value(); }, 20000));
    EXPECT_FALSE(pane.probeStatus()->isHidden());
    EXPECT_EQ(pane.probeStatus()->fullText(), fixture.model().linkProbeReport()->summary);
    // The expected tone is taken from the report itself, so the test holds whether or not the
    // probes succeed on this machine.
    EXPECT_EQ(pane.probeStatus()->tone(),
              fixture.model().linkProbeReport()->ok ? UiTone::Role::secondary : UiTone::Role::orange);
    EXPECT_FALSE(pane.reportBlock()->isHidden());
    EXPECT_EQ(pane.reportBlock()->report(), *fixture.model().linkProbeReport());
}

// Needs no model or fixture: the block is given a report made by hand, with values chosen for the
// edge cases.
TEST(LinkProbeReportBlockTest, RendersTheReportAndCopiesItsText)
{
    LinkProbeReport r;
    r.ok = false;
    r.probedAt = QDateTime(QDate(2026, 12, 12), QTime(18, 40, 5), Qt::UTC);
    r.summary = QStringLiteral("1/3 可用");
    // Latency and detail are optional, so a measured 0 can be told from no measurement, and an
    // empty detail from none.
    const auto item = [](QString kind, QString name, bool ok, std::optional<qint64> latency,
                         std::optional<QString> detail) {
        LinkProbeItem i;
        i.id = kind + name;
        i.kind = kind;
        i.name = name;
        i.endpoint = QStringLiteral("https://node.example:8443/") + name;
        i.ok = ok;
        i.latencyMs = latency;
        i.detail = detail;
        return i;
    };
    // The first item has a latency of 0 and an empty detail, the second has no latency and a real
    // detail, the third belongs to the ticket endpoints that start folded away.
    r.items = {item("control", "cp", true, 0, QString()), item("transport", "quic", false, {}, QStringLiteral("超时")),
               item("ticket_endpoint", "t1", true, 12, {})};
    LinkProbeReportBlock block;
    block.setReport(r);
    // Shown before the checks because isVisible() is false for any child of a hidden parent, so
    // the unfolded state could not be seen otherwise.
    block.show();
    // Three items but two rows: the ticket endpoint is not counted here. Only the timeout gets a
    // detail label, since an empty detail takes no line.
    EXPECT_EQ(block.findChildren<QWidget*>(QStringLiteral("probeItemRow")).size(), 2);
    EXPECT_EQ(block.findChildren<FormLabel*>(QStringLiteral("probeItemDetail")).size(), 1);
    EXPECT_EQ(block.findChild<FormLabel*>(QStringLiteral("usedTransport")), nullptr);
    QStringList texts;
    for (FormLabel* l : block.findChildren<FormLabel*>())
        texts << l->fullText();
    // The headline follows the ok flag and not the items: one of the three works, yet the links as
    // a whole count as unusable.
    EXPECT_TRUE(texts.contains(QStringLiteral("链路不可用")));
    // A latency of 0 is a result and has to be shown; treating it as missing would drop this
    // label.
    EXPECT_TRUE(texts.contains(QStringLiteral("0ms")));
    ASSERT_NE(block.ticketToggle(), nullptr);
    EXPECT_FALSE(block.ticketToggle()->isChecked());
    EXPECT_FALSE(block.findChild<QWidget*>(QStringLiteral("ticketEndpoints"))->isVisible());
    block.ticketToggle()->click();
    EXPECT_TRUE(block.findChild<QWidget*>(QStringLiteral("ticketEndpoints"))->isVisible());

    // Puts a known text on the clipboard first, so that the last check cannot pass on what an
    // earlier copy left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    block.copyButton()->click();
    // A second click right after the first must copy the same full text again, whatever the button
    // shows in between.
    block.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), r.plainTextReport());
}

} // namespace
} // namespace quillmer::test
