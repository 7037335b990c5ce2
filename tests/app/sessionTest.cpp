/*
 * Drives AppModel through the life of a session: signing in with and without an authenticator
 * step, refreshing the profile, importing a shared configuration, changing the base URL, signing
 * out and quitting. The fixture's server and control plane answer the requests, while its
 * credentials and defaults stand for what is kept on the machine. Calling makeModel again on the
 * same fixture plays a restart, because the new model starts from what the earlier one stored.
 * Replies are scripted with delays where a test needs an answer to arrive during or after a
 * sign-out. Settings such as roots and refresh intervals are put in place before the model is
 * made.
 */
#include "appFixture.h"
#include "base/poolShutdown.h"

#include "api/macSyncAPI.h"
#include "model/appSupportStore.h"
#include "model/deviceIdentity.h"
#include "model/keychainStore.h"
#include "model/localStore.h"
#include "model/shareConfigError.h"
#include "peer/peerReply.h"
#include "peer/peerServer.h"
#include "support/awaitTask.h"
#include "support/stalledMount.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

using namespace std::chrono_literals;

// Defaults key for the user name kept after a completed sign-in or an import. An unfinished
// authenticator step must not set it.
const QString lastUserKey = QStringLiteral("lastLoginUsername");

class AppModelSession : public ::testing::Test {
protected:
    // Stores the server's address before a test makes its model, since the model takes its base
    // URL from the defaults. Tests that build an AppFixture of their own do not get this.
    void SetUp() override { f.defaults().setString(QStringLiteral("apiBaseURL"), f.server.baseUrl()); }

    // Compares the session in the model with each place it is kept: the control plane's tokens,
    // the credential store and the defaults. A failed ASSERT in here leaves only this helper, and
    // the calling test goes on.
    void expectSignedInAs(AppModel& model, const QString& user)
    {
        ASSERT_TRUE(model.isLoggedIn());
        EXPECT_EQ(model.session()->account->username, user);
        EXPECT_TRUE(f.plane->isValidToken(model.session()->accessToken));
        EXPECT_EQ(f.credentials.items.value(KeychainStore::accessTokenAccount), model.session()->accessToken);
        EXPECT_EQ(model.profileStatusMessage(), QStringLiteral("配置已同步"));
        EXPECT_TRUE(model.isPeriodicProfileRefreshRunning());
        // A second store over the same defaults reads back what was really saved, not what the
        // model holds in memory.
        LocalStore store(f.defaults());
        EXPECT_EQ(store.loadProfile(), model.profile());
        EXPECT_EQ(store.loadAccount(), model.session()->account);
    }

    AppFixture f;
};

TEST_F(AppModelSession, SignsInAndKeepsWhatTheNextStartNeeds)
{
    AppModel& model = f.makeModel();
    const std::optional<LoginResult> result = await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass")));
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<LoginDone>(*result));
    expectSignedInAs(model, QStringLiteral("demo"));
    EXPECT_EQ(model.profile(), f.account.profile);
    // The password is kept apart from the token, under its own credential entry, and sign-out has
    // to remove both.
    EXPECT_EQ(f.credentials.items.value(KeychainStore::loginPasswordAccount), QStringLiteral("demo-pass"));
    EXPECT_EQ(f.defaults().string(lastUserKey), QStringLiteral("demo"));
    EXPECT_FALSE(model.busyMessage());

    // The next start signs in by itself.
    AppModel& restarted = f.makeModel();
    // Nothing is awaited between making the model and this check, so the stored token must already
    // count as a session when makeModel returns.
    EXPECT_TRUE(restarted.isLoggedIn());
    EXPECT_EQ(restarted.profile(), f.account.profile);
}

TEST_F(AppModelSession, SignsInThroughTheAuthenticatorSetupAndLaterItsVerifyStep)
{
    // A copy of the fixture's account under another name, which has to set up an authenticator
    // before it gets a token.
    peer::ControlPlane::Account carol = f.account;
    carol.profile.account.username = QStringLiteral("carol");
    carol.password = QStringLiteral("carol-pass");
    carol.mfa = peer::ControlPlane::Mfa::Setup;
    f.plane->addAccount(carol);
    AppModel& model = f.makeModel();

    const auto setup = await(model.login(QStringLiteral("carol"), QStringLiteral("carol-pass")));
    ASSERT_TRUE(setup);
    // The pointer looks into the setup result, so that result has to stay alive and unchanged
    // until the pending token has been used.
    const auto* step = std::get_if<LoginMfaSetup>(&*setup);
    ASSERT_TRUE(step);
    // A pending step is not a session: the model is idle again, and neither a token nor the user
    // name has been stored.
    EXPECT_FALSE(model.isLoggedIn());
    EXPECT_FALSE(model.busyMessage());
    EXPECT_FALSE(f.credentials.items.contains(KeychainStore::accessTokenAccount));
    EXPECT_FALSE(f.defaults().string(lastUserKey));

    // The sign-in screen confirms the code itself and hands the result over.
    EXPECT_FALSE(await(model.applyMfaLoginResult(*setup, QStringLiteral("carol"), QStringLiteral("carol-pass"))));
    // Handing the setup step itself back is refused, because it is not a completed sign-in.
    EXPECT_EQ(model.errorMessage(), QStringLiteral("验证未完成，请重试"));
    // Confirming the code goes straight through the API object and leaves the model alone. The
    // session begins only when the result is passed to applyMfaLoginResult.
    const LoginResult confirmed = await(
        model.api().postMfa(QStringLiteral("/v1/mac-sync/mfa/setup/confirm"), step->pendingToken, carol.oneTimeCode));
    EXPECT_TRUE(await(model.applyMfaLoginResult(confirmed, QStringLiteral("carol"), QStringLiteral("carol-pass"))));
    expectSignedInAs(model, QStringLiteral("carol"));

    // With the setup confirmed once, the next sign-in of this account asks for the verify step
    // instead, which takes another endpoint but ends in the same call on the model.
    await(model.logout());
    const auto verify = await(model.login(QStringLiteral("carol"), QStringLiteral("carol-pass")));
    ASSERT_TRUE(verify);
    const auto* verifyStep = std::get_if<LoginMfaVerify>(&*verify);
    ASSERT_TRUE(verifyStep);
    const LoginResult verified = await(
        model.api().postMfa(QStringLiteral("/v1/mac-sync/mfa/verify"), verifyStep->pendingToken, carol.oneTimeCode));
    EXPECT_TRUE(await(model.applyMfaLoginResult(verified, QStringLiteral("carol"), QStringLiteral("carol-pass"))));
    expectSignedInAs(model, QStringLiteral("carol"));
}

TEST_F(AppModelSession, ACompletedSignInWithoutPasswordForgetsTheStoredOneAndTrimsTheName)
{
    // A password left from an earlier sign-in. Keeping it would pair it with a user it may not
    // belong to.
    f.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("old"));
    AppModel& model = f.makeModel();
    // The result is put together by hand with a token the control plane really issued, so no
    // password has been typed anywhere.
    const LoginDone done{f.plane->issueToken(QStringLiteral("demo")), f.account.profile.account, f.account.profile};
    EXPECT_TRUE(await(model.applyMfaLoginResult(done, QStringLiteral("demo  "), QString())));
    EXPECT_FALSE(f.credentials.items.contains(KeychainStore::loginPasswordAccount));
    EXPECT_EQ(f.credentials.items.value(KeychainStore::accessTokenAccount), done.accessToken);
    EXPECT_EQ(f.defaults().string(lastUserKey), QStringLiteral("demo"));
}

TEST_F(AppModelSession, RefusedSignInsSayWhy)
{
    struct Case {
        const char* name;
        // An empty string differs from none: it stands for a base URL that was never stored, and
        // the loop removes the key for it.
        std::optional<QString> base; // none: leave the fixture's
        QString password;
        QString error; // empty: any text
    };
    const QList<Case> cases = {
        {"no base URL", QString(), QStringLiteral("demo-pass"),
         QStringLiteral("请先填写 API 地址，或导入同事分享的配置")},
        {"not http", QStringLiteral("ftp://x.example"), QStringLiteral("demo-pass"),
         QStringLiteral("API 地址无效（需 http:// 或 https:// 开头）")},
        {"wrong password", std::nullopt, QStringLiteral("nope"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture, so an error message or a credential from one refusal
        // cannot make the next one pass.
        AppFixture fresh;
        fresh.defaults().setString(QStringLiteral("apiBaseURL"), c.base.value_or(fresh.server.baseUrl()));
        // The address was stored as an empty string just above. Removing the key tests a missing
        // setting rather than an empty one.
        if (c.base && c.base->isEmpty())
            fresh.defaults().remove(QStringLiteral("apiBaseURL"));
        AppModel& model = fresh.makeModel();
        EXPECT_FALSE(await(model.login(QStringLiteral("demo"), c.password)));
        ASSERT_TRUE(model.errorMessage());
        // For the wrong password it is enough that there is a message; its wording is not checked.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(*model.errorMessage(), c.error);
        }
        EXPECT_FALSE(model.isLoggedIn());
        EXPECT_FALSE(model.busyMessage());
        EXPECT_FALSE(fresh.credentials.items.contains(KeychainStore::accessTokenAccount));
    }
}

TEST_F(AppModelSession, SignOutForgetsTheSessionButKeepsFoldersTasksAndLedger)
{
    f.storeSignedInState();
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    const QString path = f.writeFile(QStringLiteral("Videos/a.mp4"), 1000);
    AppModel& model = f.makeModel();
    ASSERT_TRUE(model.enqueueLocalVideo(folder.id, path));
    const QUuid id = model.tasks().first().id;
    // Plays a finished upload without sending anything: the task is given a hash and a success
    // status by hand, and recordUploadSuccess then adds the one ledger entry counted below.
    model.updateTask(id, [](SyncTask& t) {
        t.contentHash = QStringLiteral("ab");
        t.status = SyncTaskStatus::success;
    });
    model.recordUploadSuccess(id);
    // Copied now because the session is gone after the sign-out, and the control plane is then
    // asked whether this token still works.
    const QString token = model.session()->accessToken;
    // This session was stored and not typed in, so a password is added for the sign-out to remove.
    f.credentials.items.insert(KeychainStore::loginPasswordAccount, QStringLiteral("demo-pass"));

    await(model.logout());
    EXPECT_FALSE(model.session());
    EXPECT_FALSE(model.profile());
    EXPECT_FALSE(model.profileStatusMessage());
    EXPECT_FALSE(model.isPeriodicProfileRefreshRunning());
    EXPECT_FALSE(f.plane->isValidToken(token));
    EXPECT_FALSE(f.credentials.items.contains(KeychainStore::accessTokenAccount));
    EXPECT_FALSE(f.credentials.items.contains(KeychainStore::loginPasswordAccount));
    EXPECT_FALSE(f.defaults().value(QStringLiteral("account")));
    EXPECT_FALSE(f.defaults().value(QStringLiteral("profile")));
    EXPECT_EQ(model.folders().size(), 1);
    EXPECT_EQ(model.tasks().size(), 1);
    EXPECT_EQ(model.uploadRecords().size(), 1);
    // The address belongs to the machine and not to the session, so the next sign-in need not ask
    // for it.
    EXPECT_EQ(f.defaults().string(QStringLiteral("apiBaseURL")), f.server.baseUrl());

    // What stays survives a restart too.
    AppModel& restarted = f.makeModel();
    EXPECT_FALSE(restarted.isLoggedIn());
    EXPECT_EQ(restarted.tasks().size(), 1);
    EXPECT_EQ(restarted.uploadRecords().size(), 1);
}

// A refresh under way when the user signs out must not bring the profile (or its error) back.
TEST_F(AppModelSession, AProfileAnswerArrivingAfterSignOutIsDropped)
{
    // Both kinds of late answer could do harm: a 200 could bring the profile back, and a 500 could
    // put an error over the sign-in screen.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        AppFixture g;
        g.storeSignedInState();
        AppModel& model = g.makeModel();
        // The start-up refresh is the slow one.
        peer::PeerReply slow = status == 200
            ? peer::PeerReply::json(
                200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("profile"), g.account.profile.encode()}})
            : peer::PeerReply::json(
                500,
                QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("内部错误")}});
        g.server.script("GET", "/v1/mac-sync/sync-profile", slow.withDelay(800ms), 1);
        // The request has to be at the server before the sign-out starts, otherwise there would be
        // no late answer to drop.
        ASSERT_TRUE(waitUntil([&] { return !g.server.requests("GET", "/v1/mac-sync/sync-profile").isEmpty(); }));
        await(model.logout());
        // The reply is delayed by 800 ms, so 1500 ms of events let it arrive before the checks.
        waitUntil([] { return false; }, 1500);
        EXPECT_FALSE(model.profile());
        EXPECT_FALSE(model.errorMessage());
        EXPECT_FALSE(model.profileStatusMessage());
        EXPECT_FALSE(g.defaults().value(QStringLiteral("profile")));
        EXPECT_FALSE(g.defaults().value(QStringLiteral("account")));
    }
}

TEST_F(AppModelSession, RefreshesTheProfilePeriodicallyUntilSignOut)
{
    f.storeSignedInState();
    // Short enough to see several rounds. It has to be set before the model is made, as the
    // start-up begins the periodic loop.
    f.profileRefreshInterval = 100ms;
    AppModel& model = f.makeModel();
    const auto fetches = [&] { return f.server.requests("GET", "/v1/mac-sync/sync-profile").size(); };
    // The start-up refresh, then one per interval; starting the loop again replaces it.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 3; }));
    model.startPeriodicProfileRefresh();
    model.startPeriodicProfileRefresh();
    const qsizetype before = fetches();
    // Timing tells one loop from several. One loop needs about 300 ms for three fetches, and the
    // bound is then 300 / 100 + 1 = 4. Three loops would make three fetches in about 100 ms, where
    // the bound is 2, and the check would fail.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return fetches() - before >= 3; }));
    // One loop: at most one refresh per interval (three loops would make three).
    EXPECT_LE(fetches() - before, clock.elapsed() / 100 + 1);

    await(model.logout());
    const qsizetype afterSignOut = fetches();
    // Spans three intervals of 100 ms, so a loop that survived the sign-out would have fetched
    // again.
    waitUntil([] { return false; }, 350);
    EXPECT_EQ(fetches(), afterSignOut);
    EXPECT_FALSE(model.isPeriodicProfileRefreshRunning());
}

// A refresh whose answer comes while signing out belongs to the session being ended: its failure
// (the server has already revoked the token) is no error to show over the sign-in screen.
TEST_F(AppModelSession, AnAnswerThatComesWhileSigningOutIsDropped)
{
    f.storeSignedInState();
    AppModel& model = f.makeModel();
    ASSERT_TRUE(waitUntil([&] { return model.isLoggedIn() && model.profile(); }));
    // Two delays set the order: these failures come after 200 ms, the sign-out's reply after 800
    // ms, so both reach the model while it is still signing out.
    const auto failLate = peer::PeerReply::json(401, QJsonObject{}).withDelay(200ms);
    f.server.script("GET", "/v1/mac-sync/sync-profile", failLate, 1);
    f.server.script("GET", "/v1/mac-sync/targets", failLate, 1);
    // The server's sign-out answers after both failures have come.
    f.server.script("POST", "/v1/mac-sync/logout", peer::PeerReply::json(200, QJsonObject{}).withDelay(800ms), 1);
    // QCoro tasks start running when they are called, so both requests are under way before the
    // sign-out begins. The handles are kept to see them finish.
    QCoro::Task<> refresh = model.refreshProfile(true);
    QCoro::Task<QList<SyncTargetInfo>> targets = model.loadSyncTargets(true);
    await(model.logout());
    // Dropping an answer must still let its coroutine end, so both tasks have to complete and not
    // merely stay quiet.
    ASSERT_TRUE(waitUntil([&] { return refresh.isReady() && targets.isReady(); }));
    EXPECT_FALSE(model.isLoggedIn());
    EXPECT_FALSE(model.errorMessage()) << model.errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(model.profile());
}

TEST_F(AppModelSession, ProbesLinksOnlyWithASessionAndAProfile)
{
    AppModel& signedOut = f.makeModel();
    await(signedOut.probeUploadLinks(true));
    // The session is checked before the profile. Without one the probe only sets its status text
    // and raises no error, even though it was asked for explicitly.
    EXPECT_EQ(signedOut.linkProbeStatusMessage(), QStringLiteral("未登录"));
    EXPECT_FALSE(signedOut.errorMessage());

    // A token alone makes the next model signed in, but there is no stored profile to go with it.
    f.credentials.items.insert(KeychainStore::accessTokenAccount, f.plane->issueToken(QStringLiteral("demo")));
    AppModel& noProfile = f.makeModel();
    // The failing reply keeps a refresh from supplying the profile, so the probe meets a session
    // without one.
    f.server.script("GET", "/v1/mac-sync/sync-profile", peer::PeerReply::json(500, QJsonObject{}), 1);
    await(noProfile.probeUploadLinks(true));
    EXPECT_EQ(noProfile.linkProbeStatusMessage(), QStringLiteral("请先同步配置"));
    EXPECT_EQ(noProfile.errorMessage(), QStringLiteral("请先「从服务端刷新配置」"));
    EXPECT_FALSE(noProfile.busyMessage());
    EXPECT_FALSE(noProfile.linkProbeReport());
}

TEST_F(AppModelSession, ImportsAndExportsTheShareConfiguration)
{
    // A separate fixture, whose base URL has not been set by SetUp, so the address seen below
    // comes from the import.
    AppFixture g;
    AppModel& model = g.makeModel();
    QuillmerShareConfig config;
    config.format = QStringLiteral("quillmer_share");
    config.version = 1;
    config.api_base_url = QStringLiteral(" https://cp.example/ ");
    config.username = QStringLiteral(" bob ");
    config.password = QStringLiteral("pw");
    // The returned configuration is the cleaned one, and the same cleaned values go to the API
    // object, the defaults and the credential store.
    const QuillmerShareConfig valid = await(model.applyShareConfig(config));
    EXPECT_EQ(valid.api_base_url, QStringLiteral("https://cp.example"));
    EXPECT_EQ(valid.username, QStringLiteral("bob"));
    EXPECT_EQ(model.api().baseURLString(), QStringLiteral("https://cp.example"));
    EXPECT_EQ(g.defaults().string(QStringLiteral("apiBaseURL")), QStringLiteral("https://cp.example"));
    EXPECT_EQ(g.defaults().string(lastUserKey), QStringLiteral("bob"));
    EXPECT_EQ(g.credentials.items.value(KeychainStore::loginPasswordAccount), QStringLiteral("pw"));
    // An import only fills in the address, the name and the password. Signing in stays a separate
    // step.
    EXPECT_FALSE(model.isLoggedIn());

    // Differs from the accepted configuration in its format alone, so the exception can only be
    // about that.
    QuillmerShareConfig bad = config;
    bad.format = QStringLiteral("other");
    EXPECT_THROW(await(model.applyShareConfig(bad)), ShareConfigError);

    const QString file = g.dir.filePath(QStringLiteral("team.vantoqshare.json"));
    // The export is built from what the import stored, password included, which is why "pw" is
    // expected in the file although no password is passed here.
    await(model.writeShareConfig(await(model.shareConfigForExport(std::nullopt)), file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes are decoded apart from the model first, so that a fault shared by its writing and
    // its reading would still be noticed.
    const QuillmerShareConfig read = ShareConfigIO::decode(written.readAll());
    EXPECT_EQ(read.api_base_url, QStringLiteral("https://cp.example"));
    EXPECT_EQ(read.username, QStringLiteral("bob"));
    EXPECT_EQ(read.password, QStringLiteral("pw"));
    EXPECT_EQ(read.format, QStringLiteral("quillmer_share"));
    EXPECT_EQ(await(model.readShareConfig(file)), read);
}

// A home whose data folder is on a mount that stops answering (a network home): typing an
// address, signing in and importing a configuration all come back while the preference files'
// rewrite waits for the mount, and the files hold the newest address and name once it answers.
// (The mount is read-only: only the property list of the config home is written.)
TEST_F(AppModelSession, SavingTheAddressAndTheUserNameNeverWaitsForTheHome)
{
    StalledMount mount(f.dir.filePath(QStringLiteral("stall")));
    // Where the mount cannot be set up the test is skipped, since an ordinary folder would answer
    // at once and prove nothing.
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    f.roots.dataHome = mount.path(QStringLiteral("home"));
    // A known identifier, so the files can be checked for it at the end.
    f.defaults().setString(DeviceIdentity::defaultsKey, QStringLiteral("DEVICE-1"));
    AppModel& model = f.makeModel();
    // The start-up has to be over before the mount is held, or its own work could be what waits
    // there.
    ASSERT_TRUE(waitUntil([&] { return !model.isRestoringSession(); }));

    mount.hold();
    const QString address = f.server.baseUrl();
    // The address comes back without its spaces and its final slash while the rewrite it caused is
    // still to be done.
    EXPECT_EQ(model.commitAPIBaseURL(QStringLiteral(" ") + address + QStringLiteral("/ ")), address);
    // The GUI thread goes on with its events while the rewrite waits on the mount.
    EXPECT_TRUE(waitUntil(threadWaitsOnFuse)) << "the rewrite never reached the mount";
    ASSERT_TRUE(await(model.login(QStringLiteral("demo"), QStringLiteral("demo-pass"))));
    expectSignedInAs(model, QStringLiteral("demo"));
    const QuillmerShareConfig config = QuillmerShareConfig::forExport(
        address, QStringLiteral("bob"), QStringLiteral("bob-pass"), QDateTime::currentDateTimeUtc());
    await(model.applyShareConfig(config));
    EXPECT_EQ(f.defaults().string(lastUserKey), QStringLiteral("bob"));
    // A thread still waiting at this point shows that the sign-in and the import came back with
    // the mount held, and not because it had answered in between.
    EXPECT_TRUE(threadWaitsOnFuse());
    EXPECT_FALSE(mount.heldTooLong()) << "the window waited for the mount";

    // Has to come before the model ends: the writer finishes its last rewrite on the way out and
    // would otherwise wait on the held mount.
    mount.release();
    // The model's writer ends with the model, after its last rewrite.
    f.endModel();
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(f.roots), address);
    // The sign-in as "demo" and the import of "bob" both changed the name while the files could
    // not be written, and the later one must win.
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(f.roots), QStringLiteral("bob"));
    EXPECT_EQ(AppSupportStore::readDeviceId(f.roots), QStringLiteral("DEVICE-1"));
}

// Quitting while the writes of a committed address wait on the held mount: with the data folder
// there, the preference files' rewrite waits; with the config folder there, the settings file's
// write and the property list's. The model ends within the quit deadline either way, and says a
// thread was left running, so the client ends without waiting for it.
TEST_F(AppModelSession, AQuitWithTheDataOrConfigFolderOnASilentMountEndsWithinTheDeadline)
{
    for (const bool configOnMount : {false, true}) {
        SCOPED_TRACE(configOnMount ? "config folder on the mount" : "data folder on the mount");
        StalledMount mount(f.dir.filePath(configOnMount ? QStringLiteral("stall-config") : QStringLiteral("stall")));
        if (!mount.unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(mount.unavailable());
        if (configOnMount) {
            // The property list follows the config root, while the settings file has a path of its
            // own, so both have to be moved onto the mount.
            f.roots.configHome = mount.path(QStringLiteral("config"));
            f.defaultsPath = mount.path(QStringLiteral("config/quillmer/defaults.json"));
        } else {
            f.roots.dataHome = mount.path(QStringLiteral("home"));
        }
        AppModel& model = f.makeModel();
        ASSERT_TRUE(waitUntil([&] { return !model.isRestoringSession(); }));
        mount.hold();
        model.commitAPIBaseURL(f.server.baseUrl());
        // Without a write already stuck on the mount, the quit below would have nothing to leave
        // behind.
        ASSERT_TRUE(waitUntil(threadWaitsOnFuse)) << "no write reached the mount";

        constexpr std::chrono::milliseconds patience{1200};
        // The deadline has to be running before the model ends, because ending it is what waits
        // for the writers.
        PoolShutdown::beginQuit(patience);
        QElapsedTimer clock;
        clock.start();
        f.endModel();
        // The limit is the patience plus two seconds for a slow machine: 1200 + 2000 = 3200 ms.
        EXPECT_LT(clock.elapsed(), patience.count() + 2000) << "the quit waited for a held write";
        EXPECT_TRUE(PoolShutdown::leftRunning());
        EXPECT_FALSE(mount.heldTooLong());
        // The quit state is reached through static calls and outlives the fixture, so it is
        // cleared before the next round or another test ends a model.
        PoolShutdown::forgetQuit();
        mount.release();
        // The thread left behind has to get out of the mount before the folders are changed and
        // the mount is destroyed at the end of the round.
        EXPECT_TRUE(waitUntil([] { return !threadWaitsOnFuse(); }));
        // Back to folders that answer, before this mount goes.
        f.roots = StorageRoots{f.dir.filePath(QStringLiteral("data")), f.dir.filePath(QStringLiteral("config"))};
        f.defaultsPath = f.dir.filePath(QStringLiteral("config/quillmer/defaults.json"));
        f.environment();
    }
}

// A token goes only to the base URL that issued it: moving to another one while signed in ends
// the session first, whichever way the new address comes, and nothing sent afterwards (refresh,
// targets, link probe, the periodic loop, a restart) carries the token to the new host.
TEST_F(AppModelSession, TheTokenNeverGoesToAnotherBaseURL)
{
    // The configuration names another user as well, so this way of moving changes the address and
    // the credentials in one step.
    const auto imported = [](const QString& url) {
        return QuillmerShareConfig::forExport(url, QStringLiteral("mallory"), QStringLiteral("mallory-pass"),
                                              QDateTime::currentDateTimeUtc());
    };
    struct Path {
        const char* name;
        // Each entry moves a signed-in model to the given address in its own way, so both ways
        // have to pass the same checks.
        std::function<void(AppModel&, const QString&)> moveTo;
    };
    const QList<Path> paths = {
        {"imported file", [&](AppModel& model, const QString& url) { await(model.applyShareConfig(imported(url))); }},
        {"typed address", [](AppModel& model, const QString& url) { model.commitAPIBaseURL(url); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        AppFixture g;
        // At 50 ms the periodic loop has time for several rounds in the 300 ms waited below.
        g.profileRefreshInterval = 50ms;
        peer::PeerServer other;
        other.setIdentity(g.server.identity());
        other.listen();
        peer::ControlPlane otherPlane(other);
        // The second host knows the same account, so it can serve as a working control plane and
        // not just as an address that fails.
        otherPlane.addAccount(g.account);
        g.storeSignedInState();
        AppModel& model = g.makeModel();
        ASSERT_TRUE(model.isLoggedIn());

        // The same host again is no change: the session stays.
        path.moveTo(model, g.server.baseUrl());
        EXPECT_TRUE(model.isLoggedIn());

        // The session has to be gone from the model, the credential store and the defaults as soon
        // as the move returns. No events are run before the checks.
        path.moveTo(model, other.baseUrl());
        EXPECT_EQ(model.api().baseURLString(), other.baseUrl());
        EXPECT_FALSE(model.isLoggedIn());
        EXPECT_FALSE(model.accessToken());
        EXPECT_FALSE(model.profile());
        EXPECT_FALSE(g.credentials.items.contains(KeychainStore::accessTokenAccount));
        EXPECT_FALSE(g.defaults().value(QStringLiteral("account")));
        // From here on, each call is one that could send a token if the old session were still
        // around somewhere.
        await(model.refreshProfile(true));
        await(model.loadSyncTargets(true));
        await(model.probeUploadLinks(false));
        model.startPeriodicProfileRefresh();
        waitUntil([] { return false; }, 300);
        // The new model reads the new address from the store, so a token left behind in the
        // credentials would now go to the wrong host.
        AppModel& restarted = g.makeModel();
        EXPECT_FALSE(restarted.isLoggedIn());
        await(restarted.refreshProfile(false));

        // Looks at each request the second host received, whatever its path. Requests without a
        // token are allowed.
        for (const peer::PeerRequest& request : other.requests())
            EXPECT_FALSE(request.bearerToken()) << request.method.constData() << ' ' << request.target.constData();
        other.stop();
    }
}

TEST_F(AppModelSession, LoadsTargetsFromTheCacheOrTheControlPlane)
{
    f.storeSignedInState();
    AppModel& model = f.makeModel();
    const auto fetches = [&] { return f.server.requests("GET", "/v1/mac-sync/targets").size(); };
    // Without force, the targets come from the profile already held, and the fetch count stays at
    // zero. With force they are asked for exactly once.
    EXPECT_EQ(await(model.loadSyncTargets(false)), *f.account.profile.targets);
    EXPECT_EQ(fetches(), 0);
    EXPECT_EQ(await(model.loadSyncTargets(true)).size(), f.account.profile.targets->size());
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(model.profile()->require_target_choice, true);
}

} // namespace
} // namespace quillmer::test
