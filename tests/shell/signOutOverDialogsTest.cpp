// Signing out from the tray while a dialog of the main screen is open: signing out removes the
// main screen with its sheets, and every dialog over them must go with them without taking the
// client down. The client then shows the sign-in screen.
#include "shellFixture.h"

#include "support/awaitTask.h"
#include "support/fileDialogPick.h"

#include "model/keychainStore.h"
#include "model/quillmerShareConfig.h"
#include "model/shareConfigIO.h"
#include "shell/mainWindow.h"
#include "shell/rootView.h"
#include "shell/settings/accountPane.h"
#include "shell/shellApp.h"
#include "shell/statusBarController.h"
#include "ui/main/addSyncFolderSheet.h"
#include "ui/main/mainSyncView.h"
#include "ui/main/syncTargetPickerList.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace quillmer::test {
namespace {

// A visible dialog of the given class (and object name, when one is given).
template <class Dialog>
Dialog* openDialog(const QString& name = {})
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<Dialog*>(widget);
        if (dialog && dialog->isVisible() && (name.isEmpty() || dialog->objectName() == name))
            return dialog;
    }
    return nullptr;
}

// What a widget is, for a failure's message.
QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() + u' '
        + widget->windowTitle()
        + (qobject_cast<const QMessageBox*>(widget) ? u' ' + qobject_cast<const QMessageBox*>(widget)->text() : QString())
        + QStringLiteral(" over ")
        + (widget->parentWidget() ? QString::fromLatin1(widget->parentWidget()->metaObject()->className())
                                  : QStringLiteral("no parent"));
}

// Runs each step once its dialog shows, in order, whether the dialog runs its own event loop or
// not; a dialog still open long after the steps gave up is rejected, so a fault never hangs.
class DialogScript : public QObject {
public:
    struct Step {
        std::function<QDialog*()> find;
        std::function<void(QDialog&)> act;
    };

    explicit DialogScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_next >= m_steps.size())
                return;
            if (QDialog* dialog = m_steps[m_next].find()) {
                const Step& step = m_steps[m_next++];
                step.act(*dialog);
            }
        });
        m_poll.start(20);
        QTimer::singleShot(15000, this, [this] {
            m_poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
        });
    }

    bool finished() const { return m_next == m_steps.size(); }

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_poll;
};

class SignOutOverDialogs : public ShellTest {
protected:
    void SetUp() override
    {
        fixture.storeSignedInState();
        fixture.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("demo-pass"));
        folder = fixture.storeFolder(QStringLiteral("素材"));
        m_shell = std::make_unique<ShellApp>(fixture.environment());
        m_shell->setQuit([] {});
        m_shell->showMainWindow();
        ASSERT_TRUE(waitUntil([&] { return root().showsMainScreen(); }));
    }

    void TearDown() override
    {
        m_shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RootView& root() { return *m_shell->mainWindow().rootView(); }
    MainSyncView& mainView() { return *qobject_cast<MainSyncView*>(root().screen()); }

    // The tray menu's "退出登录", as the user picks it.
    void signOutFromTray()
    {
        QMenu& menu = m_shell->statusBar().menu();
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("退出登录")) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "the tray menu has no 退出登录";
    }

    DialogScript::Step signOutWhenOpen(std::function<QDialog*()> find)
    {
        return {std::move(find), [this](QDialog&) { signOutFromTray(); }};
    }

    // Signed out, on the sign-in screen, with no dialog of the old screen left.
    void expectSignedOut(const DialogScript& script)
    {
        // A dialog that opens without a loop of its own is open by now; the tray is picked
        // once it shows.
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
        ASSERT_TRUE(waitUntil([&] { return root().screen()->objectName() == QStringLiteral("loginView"); }));
        EXPECT_FALSE(m_shell->model().isLoggedIn());
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }))
            << "still open: " << describe(QApplication::activeModalWidget()).toStdString();
        EXPECT_TRUE(m_shell->mainWindow().isVisible());
    }

    AccountPane& accountPaneInSheet()
    {
        mainView().openSettings();
        return *mainView().sheet()->findChild<AccountPane*>();
    }

    SyncFolder folder;
    std::unique_ptr<ShellApp> m_shell;
};

TEST_F(SignOutOverDialogs, TheFolderChooserOfTheAddSheet)
{
    mainView().openAddFolder();
    auto* sheet = qobject_cast<AddSyncFolderSheet*>(mainView().sheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    if (!sheet->primaryButton().isEnabled()) {
        SyncTargetPickerList& list = sheet->picker();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.cardRect(0).center());
    }
    ASSERT_TRUE(sheet->primaryButton().isEnabled());
    DialogScript script({signOutWhenOpen([] { return openDialog<QFileDialog>(); })});
    sheet->primaryButton().click();
    expectSignedOut(script);
}

TEST_F(SignOutOverDialogs, TheFolderRemovalConfirmation)
{
    DialogScript script(
        {signOutWhenOpen([] { return openDialog<QMessageBox>(QStringLiteral("removeFolderConfirmation")); })});
    // As the folder row's "移除" asks.
    mainView().removeFolder(folder.id);
    expectSignedOut(script);
}

TEST_F(SignOutOverDialogs, TheShareFileDialogsOfTheSettingsSheet)
{
    for (const char* button : {"exportShareButton", "importShareButton"}) {
        SCOPED_TRACE(button);
        if (!root().showsMainScreen()) {
            ASSERT_TRUE(await(m_shell->model().login(QStringLiteral("demo"), QStringLiteral("demo-pass"))).has_value());
            ASSERT_TRUE(waitUntil([&] { return root().showsMainScreen(); }));
        }
        AccountPane& pane = accountPaneInSheet();
        DialogScript script({signOutWhenOpen([] { return openDialog<QFileDialog>(); })});
        pane.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        expectSignedOut(script);
    }
}

TEST_F(SignOutOverDialogs, TheImportConfirmationOfTheSettingsSheet)
{
    // A shared configuration for another address: importing it asks to sign out first.
    const QString shared = fixture.dir.filePath(QStringLiteral("shared.json"));
    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ShareConfigIO::encode(QuillmerShareConfig::forExport(
        QStringLiteral("https://elsewhere.example.test"), QStringLiteral("demo"), QStringLiteral("pw"),
        QDateTime::currentDateTimeUtc())));
    file.close();

    AccountPane& pane = accountPaneInSheet();
    DialogScript script({
        {[] { return openDialog<QFileDialog>(); },
         [&](QDialog& dialog) { pickInFileDialog(static_cast<QFileDialog&>(dialog), shared); }},
        signOutWhenOpen([] { return openDialog<QMessageBox>(QStringLiteral("importSignOutConfirm")); }),
    });
    pane.findChild<QPushButton*>(QStringLiteral("importShareButton"))->click();
    expectSignedOut(script);
    // Nothing was imported: the user never agreed.
    EXPECT_NE(m_shell->model().defaults().string(QStringLiteral("apiBaseURL")).value_or(QString()),
              QStringLiteral("https://elsewhere.example.test"));
}

} // namespace
} // namespace quillmer::test
