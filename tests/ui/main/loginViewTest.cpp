// The sign-in screen and its authenticator step over a real model against the simulator's
// control plane: prefill, sign-in with and without the authenticator, the control plane's
// refusals shown as they came, the copy, back and import actions.
#include "ui/main/loginView.h"
#include "api/macSyncAPI.h"
#include "app/appFixture.h"
#include "model/keychainStore.h"
#include "model/shareConfigIO.h"
#include "peer/peerReply.h"
#include "support/awaitTask.h"
#include "support/fileDialogPick.h"
#include "support/unwrittenPipe.h"
#include "system/updatePrompts.h"
#include "ui/main/spinnerButton.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::waitUntil;

class LoginViewTest : public ::testing::Test {
protected:
    // Starts the model over what the test stored and shows the screen.
    LoginView& show()
    {
        AppModel& model = fixture.makeModel();
        view = std::make_unique<LoginView>(model);
        view->resize(720, 760);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }
    QLineEdit& field(const char* name) { return *view->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton& button(const char* name) { return *view->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel& label(const char* name) { return *view->findChild<QLabel*>(QString::fromLatin1(name)); }
    QString link() { return view->findChild<QTextEdit*>(QStringLiteral("mfaLink"))->toPlainText(); }
    // The message line as the user sees it: empty while hidden.
    QString messageLine()
    {
        QLabel& line = label("messageLine");
        return line.isVisible() ? line.text() : QString();
    }
    void type(const char* name, const QString& text)
    {
        field(name).clear();
        QTest::keyClicks(&field(name), text);
    }
    void pressReturn(const char* name) { QTest::keyClick(&field(name), Qt::Key_Return); }
    // An account that must pass an authenticator step at sign-in.
    void addAuthenticatorAccount(const QString& user, peer::ControlPlane::Mfa mfa, bool verifyAfterSetup = false)
    {
        peer::ControlPlane::Account a = peer::ControlPlane::demoAccount();
        a.profile.account.username = user;
        a.profile.account.display_name = user;
        a.password = user + QStringLiteral("-pass");
        a.mfa = mfa;
        a.verifyAfterSetup = verifyAfterSetup;
        fixture.plane->addAccount(a);
    }
    QList<QJsonObject> bodiesTo(const QByteArray& path) const
    {
        QList<QJsonObject> bodies;
        for (const peer::PeerRequest& r : fixture.server.requests()) {
            if (r.path == path)
                bodies.append(QJsonDocument::fromJson(r.body).object());
        }
        return bodies;
    }

    test::AppFixture fixture;
    std::unique_ptr<LoginView> view;
};

TEST_F(LoginViewTest, NothingStoredLeavesTheFormEmptyAndSignInDisabled)
{
    show();
    EXPECT_TRUE(field("usernameField").text().isEmpty());
    EXPECT_TRUE(field("passwordField").text().isEmpty());
    EXPECT_TRUE(field("apiURLField").text().isEmpty());
    EXPECT_FALSE(button("signInButton").isEnabled());
    EXPECT_TRUE(label("helpLine").isVisible());
    EXPECT_TRUE(label("helpLine").text().startsWith(QStringLiteral("软件不内置 API。")));
    const QString version = fixture.model().updatePrompts().localVersion();
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(label("versionCaption").text(), QStringLiteral("媒体目录同步 · v") + version);
    // The address hint is one text that the label wraps where the width ends, never a set break.
    QLabel& note = label("apiNote");
    EXPECT_EQ(note.text(),
              QStringLiteral("不内置默认地址。登录时自动补全 https://；非空会写入本机（退出后再开仍保留）。"));
    EXPECT_TRUE(note.wordWrap());
    EXPECT_GE(note.height(), note.heightForWidth(note.width()));
    // Blank base URL: still disabled; a user name of one space counts.
    type("usernameField", QStringLiteral(" "));
    type("passwordField", QStringLiteral("pw"));
    type("apiURLField", QStringLiteral("   "));
    EXPECT_FALSE(button("signInButton").isEnabled());
    type("apiURLField", QStringLiteral("example.org"));
    EXPECT_TRUE(button("signInButton").isEnabled());
}

TEST_F(LoginViewTest, PrefillTakesTheKeyringURLBackFirstAndLeavesTypedFieldsAlone)
{
    // The base URL only in the keyring: the reload writes it back to the defaults before the
    // field is filled from there.
    fixture.credentials.items.insert(KeychainStore::apiBaseURLAccount, QStringLiteral("https://cp.example.org"));
    fixture.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral(" alice "));
    fixture.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("secret"));
    AppModel& model = fixture.makeModel();
    view = std::make_unique<LoginView>(model);
    field("usernameField").setText(QStringLiteral("bob"));
    field("passwordField").setText(QStringLiteral("  "));
    view->show();
    QCoreApplication::processEvents();

    EXPECT_EQ(field("apiURLField").text(), QStringLiteral("https://cp.example.org"));
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("bob"));
    // Spaces are content: the stored password does not replace them.
    EXPECT_EQ(field("passwordField").text(), QStringLiteral("  "));
    view.reset();

    // A fresh screen fills every empty field, values as stored.
    show();
    EXPECT_EQ(field("usernameField").text(), QStringLiteral(" alice "));
    EXPECT_EQ(field("passwordField").text(), QStringLiteral("secret"));
}

TEST_F(LoginViewTest, FocusIsInTheFormWhenItAppears)
{
    // Nothing stored: typing goes to the user name.
    show();
    EXPECT_EQ(view->focusWidget(), &field("usernameField"));
    view.reset();
    fixture.endModel();

    // The stored name fills in: on to the password.
    fixture.defaults().setString(QStringLiteral("lastLoginUsername"), QStringLiteral("alice"));
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field("usernameField").text() == QStringLiteral("alice"); }));
    EXPECT_EQ(view->focusWidget(), &field("passwordField"));
}

TEST_F(LoginViewTest, ReturnInTheURLFieldCommitsItThenSignsIn)
{
    show();
    type("usernameField", QStringLiteral("demo"));
    type("passwordField", QStringLiteral("demo-pass"));
    const QString bare = fixture.server.baseUrl().mid(QStringLiteral("https://").size()) + u'/';
    type("apiURLField", bare);
    pressReturn("apiURLField");
    EXPECT_EQ(field("apiURLField").text(), fixture.server.baseUrl());
    EXPECT_EQ(fixture.model().defaults().string(QStringLiteral("apiBaseURL")), fixture.server.baseUrl());
    // Signing in: both buttons wait, the sign-in button turns.
    EXPECT_FALSE(button("importButton").isEnabled());
    EXPECT_TRUE(static_cast<SpinnerButton&>(button("signInButton")).isBusy());
    ASSERT_TRUE(waitUntil([&] { return fixture.model().isLoggedIn(); }));
    EXPECT_FALSE(view->mfaStep());
    EXPECT_FALSE(static_cast<SpinnerButton&>(button("signInButton")).isBusy());
}

TEST_F(LoginViewTest, RefusalShowsTheControlPlaneTextAndKeepsTheFields)
{
    show();
    type("usernameField", QStringLiteral("demo"));
    type("passwordField", QStringLiteral("wrong"));
    type("apiURLField", fixture.server.baseUrl());
    QTest::mouseClick(&button("signInButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messageLine().isEmpty(); }));
    EXPECT_EQ(messageLine(), QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(field("passwordField").text(), QStringLiteral("wrong"));
    EXPECT_TRUE(button("signInButton").isEnabled());

    // The model's own refusal without a URL reaches the same line.
    fixture.model().defaults().remove(QStringLiteral("apiBaseURL"));
    field("apiURLField").clear();
    test::await(view->doLogin());
    EXPECT_EQ(messageLine(), QStringLiteral("请先填写 API 地址，或导入同事分享的配置"));
}

TEST_F(LoginViewTest, AuthenticatorSetupCopyWrongCodeBackAndConfirm)
{
    addAuthenticatorAccount(QStringLiteral("carol"), peer::ControlPlane::Mfa::Setup);
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    show();
    type("usernameField", QStringLiteral("carol"));
    type("passwordField", QStringLiteral("carol-pass"));
    test::await(view->doLogin());
    ASSERT_TRUE(view->mfaStep());
    EXPECT_EQ(view->mfaStep()->kind, MfaStep::Kind::setup);
    EXPECT_EQ(label("mfaTitle").text(), QStringLiteral("绑定 Google Authenticator"));
    // The control plane's instruction stands in place of ours.
    EXPECT_EQ(label("mfaInstruction").text(), QStringLiteral("请用身份验证器扫码绑定后输入验证码"));
    EXPECT_TRUE(link().startsWith(QStringLiteral("otpauth://totp/quillmer:carol")));
    EXPECT_FALSE(label("helpLine").isVisible());
    EXPECT_TRUE(field("mfaCodeField").text().isEmpty());
    EXPECT_FALSE(button("mfaConfirmButton").isEnabled());

    QTest::mouseClick(&button("mfaCopyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link());
    EXPECT_TRUE(label("mfaCopyHint").isVisible());

    type("mfaCodeField", QStringLiteral("65432"));
    EXPECT_FALSE(button("mfaConfirmButton").isEnabled());
    type("mfaCodeField", QStringLiteral("654321"));
    EXPECT_TRUE(button("mfaConfirmButton").isEnabled());
    QTest::keyClick(&field("mfaCodeField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().busyMessage() && !messageLine().isEmpty(); }));
    EXPECT_EQ(messageLine(), QStringLiteral("验证码错误"));
    EXPECT_EQ(field("mfaCodeField").text(), QStringLiteral("654321"));
    ASSERT_TRUE(view->mfaStep());

    // Back: the form as it was, the error gone, the code cleared; the copy confirmation shows
    // on the form now.
    QTest::mouseClick(&button("mfaBackButton"), Qt::LeftButton);
    EXPECT_FALSE(view->mfaStep());
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("carol"));
    EXPECT_EQ(field("passwordField").text(), QStringLiteral("carol-pass"));
    EXPECT_TRUE(field("mfaCodeField").text().isEmpty());
    EXPECT_EQ(messageLine(), QStringLiteral("已复制，可粘贴到 Authenticator / 浏览器打开"));

    test::await(view->doLogin());
    ASSERT_TRUE(view->mfaStep());
    const QString pending = view->mfaStep()->pending;
    type("mfaCodeField", QStringLiteral(" 123456 "));
    test::await(view->doMfaConfirm());
    EXPECT_TRUE(fixture.model().isLoggedIn());
    EXPECT_FALSE(view->mfaStep());
    const QList<QJsonObject> confirms = bodiesTo("/v1/mac-sync/mfa/setup/confirm");
    ASSERT_EQ(confirms.size(), 2);
    EXPECT_EQ(confirms.last().value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
    EXPECT_EQ(confirms.last().value(QStringLiteral("mfa_pending_token")).toString(), pending);
}

TEST_F(LoginViewTest, AFurtherStepHandsOverItsNewPendingToken)
{
    addAuthenticatorAccount(QStringLiteral("dave"), peer::ControlPlane::Mfa::Verify);
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    show();
    type("usernameField", QStringLiteral("dave"));
    type("passwordField", QStringLiteral("dave-pass"));
    test::await(view->doLogin());
    ASSERT_TRUE(view->mfaStep());
    EXPECT_EQ(label("mfaTitle").text(), QStringLiteral("Google Authenticator 验证"));
    EXPECT_FALSE(button("mfaCopyButton").isVisible());
    const QString first = view->mfaStep()->pending;

    // The control plane answers the first code with yet another step under a new token (a
    // second sign-in gives a token it knows).
    const LoginResult again = test::await(fixture.model().api().login(
        QStringLiteral("dave"), QStringLiteral("dave-pass"), QStringLiteral("dev"), QStringLiteral("test")));
    const QString second = std::get<LoginMfaVerify>(again).pendingToken;
    ASSERT_NE(first, second);
    fixture.server.script("POST", "/v1/mac-sync/mfa/verify",
                          peer::PeerReply::json(200,
                                                {{QStringLiteral("ok"), true},
                                                 {QStringLiteral("login_step"), QStringLiteral("mfa_verify")},
                                                 {QStringLiteral("mfa_pending_token"), second},
                                                 {QStringLiteral("message"), QStringLiteral("请再输入一次验证码")}}));

    type("mfaCodeField", QStringLiteral("123456"));
    test::await(view->doMfaConfirm());
    EXPECT_FALSE(fixture.model().isLoggedIn());
    EXPECT_EQ(messageLine(), QStringLiteral("验证未完成，请重试"));
    EXPECT_EQ(label("mfaInstruction").text(), QStringLiteral("请再输入一次验证码"));
    EXPECT_EQ(field("mfaCodeField").text(), QStringLiteral("123456"));

    test::await(view->doMfaConfirm());
    EXPECT_TRUE(fixture.model().isLoggedIn());
    const QList<QJsonObject> verifies = bodiesTo("/v1/mac-sync/mfa/verify");
    ASSERT_EQ(verifies.size(), 2);
    EXPECT_EQ(verifies[0].value(QStringLiteral("mfa_pending_token")).toString(), first);
    EXPECT_EQ(verifies[1].value(QStringLiteral("mfa_pending_token")).toString(), second);
}

TEST_F(LoginViewTest, ASetUpFollowedByTheVerifyStepShowsThatStepFreshWithoutAnError)
{
    addAuthenticatorAccount(QStringLiteral("erin"), peer::ControlPlane::Mfa::Setup, true);
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    show();
    type("usernameField", QStringLiteral("erin"));
    type("passwordField", QStringLiteral("erin-pass"));
    test::await(view->doLogin());
    ASSERT_TRUE(view->mfaStep());
    ASSERT_EQ(view->mfaStep()->kind, MfaStep::Kind::setup);
    const QString setupToken = view->mfaStep()->pending;

    type("mfaCodeField", QStringLiteral("123456"));
    test::await(view->doMfaConfirm());
    EXPECT_FALSE(fixture.model().isLoggedIn());
    ASSERT_TRUE(view->mfaStep());
    EXPECT_EQ(view->mfaStep()->kind, MfaStep::Kind::verify);
    EXPECT_NE(view->mfaStep()->pending, setupToken);
    EXPECT_EQ(label("mfaTitle").text(), QStringLiteral("Google Authenticator 验证"));
    EXPECT_EQ(label("mfaInstruction").text(), QStringLiteral("绑定成功，请输入身份验证器中的验证码"));
    // No failure: no message line and nothing for the window's alert; the field is empty and
    // takes the next keystrokes.
    EXPECT_EQ(fixture.model().errorMessage(), std::nullopt);
    EXPECT_EQ(messageLine(), QString());
    EXPECT_TRUE(field("mfaCodeField").text().isEmpty());
    ASSERT_EQ(view->focusWidget(), &field("mfaCodeField"));

    QTest::keyClicks(view->focusWidget(), QStringLiteral("123456"));
    QTest::keyClick(view->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return fixture.model().isLoggedIn(); }, 5000));
    const QList<QJsonObject> verifies = bodiesTo("/v1/mac-sync/mfa/verify");
    ASSERT_EQ(verifies.size(), 1);
    EXPECT_EQ(verifies[0].value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
}

TEST_F(LoginViewTest, ImportFillsTheFormAndCancelSaysNothing)
{
    show();
    const QString file = fixture.dir.filePath(QStringLiteral("colleague.vantoqshare.json"));
    QuillmerShareConfig config = QuillmerShareConfig::forExport(QStringLiteral("cp.example.org/"),
                                                                QStringLiteral(" carol "), QStringLiteral("pa ss"),
                                                                QDateTime::currentDateTimeUtc());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ShareConfigIO::encode(config));
    out.close();

    std::optional<QString> chosen = file;
    view->setFileChooser([&](const ShareConfigIO::FileDialog&) { return chosen; });
    QTest::mouseClick(&button("importButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return field("usernameField").text() == QStringLiteral("carol"); }));
    EXPECT_EQ(field("passwordField").text(), QStringLiteral("pa ss"));
    EXPECT_EQ(field("apiURLField").text(), QStringLiteral("https://cp.example.org"));
    EXPECT_EQ(messageLine(), QStringLiteral("已导入 carol @ https://cp.example.org，可直接登录"));

    // Cancelled: the hint and an earlier error go, nothing else changes.
    fixture.model().setErrorMessage(QStringLiteral("旧的错误"));
    chosen.reset();
    view->importShare();
    EXPECT_EQ(messageLine(), QString());
    EXPECT_FALSE(fixture.model().errorMessage());
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("carol"));

    // Another program's file: the configuration's own error on the message line.
    config.format = QStringLiteral("other_share");
    chosen = fixture.dir.write(QStringLiteral("other.json"), ShareConfigIO::encode(config));
    test::await(view->importShare());
    EXPECT_EQ(messageLine(), QStringLiteral("不是有效的 quillmer 配置文件"));
}

// The real open dialog opens without an event loop of its own: the import comes back with it
// open, and its answer arrives through a slot.
TEST_F(LoginViewTest, TheImportDialogAnswersWithoutALoopOfItsOwn)
{
    show();
    const QString file = fixture.dir.write(
        QStringLiteral("colleague.vantoqshare.json"),
        ShareConfigIO::encode(QuillmerShareConfig::forExport(QStringLiteral("cp.example.org"), QStringLiteral("carol"),
                                                             QStringLiteral("pw"), QDateTime::currentDateTimeUtc())));
    // Were the dialog to run a loop of its own, this would end it after a while, so the test
    // fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, view.get(), [this] {
        for (QFileDialog* dialog : view->findChildren<QFileDialog*>())
            dialog->reject();
    });
    rescue.start(15000);
    QFileDialog* dialog = nullptr;
    QCoro::Task<> importing = view->importShare();
    ASSERT_TRUE(waitUntil([&] {
        const QList<QFileDialog*> open = view->findChildren<QFileDialog*>(QStringLiteral("shareFileDialog"));
        dialog = open.isEmpty() || !open.first()->isVisible() ? nullptr : open.first();
        return dialog != nullptr;
    })) << "the dialog held the import until it closed";
    rescue.stop();
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    test::pickInFileDialog(*dialog, file);
    test::await(std::move(importing));
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("carol"));
    EXPECT_EQ(field("apiURLField").text(), QStringLiteral("https://cp.example.org"));
}

// A file that never answers (a pipe nobody writes, as a file on a mount that stopped answering)
// holds up neither the screen nor the next import; the import left waiting changes nothing once
// its file answers.
TEST_F(LoginViewTest, AnImportFromAFileThatNeverAnswersHoldsNothingUp)
{
    show();
    const auto shareFile = [](const QString& user) {
        return ShareConfigIO::encode(QuillmerShareConfig::forExport(
            QStringLiteral("cp.example.org"), user, QStringLiteral("pw"), QDateTime::currentDateTimeUtc()));
    };
    test::UnwrittenPipe pipe(fixture.dir.filePath(QStringLiteral("pipes")), QStringLiteral("first.json"));
    std::optional<QString> chosen = pipe.path();
    view->setFileChooser([&](const ShareConfigIO::FileDialog&) { return chosen; });
    QCoro::Task<> waiting = view->importShare();
    EXPECT_FALSE(pipe.heldTooLong()) << "the screen waited for the pipe";

    chosen = fixture.dir.write(QStringLiteral("second.json"), shareFile(QStringLiteral("second")));
    test::await(view->importShare());
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("second"));
    ASSERT_TRUE(pipe.feed(shareFile(QStringLiteral("first"))));
    test::await(std::move(waiting));
    EXPECT_EQ(field("usernameField").text(), QStringLiteral("second"));
    EXPECT_EQ(messageLine(), QStringLiteral("已导入 second @ https://cp.example.org，可直接登录"));
    EXPECT_EQ(fixture.defaults().string(QStringLiteral("lastLoginUsername")), QStringLiteral("second"));
}

} // namespace
} // namespace quillmer
