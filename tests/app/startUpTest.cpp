/*
 * Builds an AppModel over prepared storage and checks what it restores, repairs, reports or
 * discards while starting. State is planted before the model exists: defaults, keyring items,
 * preference files, damaged data or a writer that fails. The base URL and a session from a prompt
 * keyring are there once makeModel returns, while error messages and the refreshed profile come
 * later and are awaited with waitUntil. Where stored data is altered or read after a model has
 * used it, endModel comes first, so that the model's own writes are finished.
 */
#include "appFixture.h"

#include "api/macSyncAPI.h"
#include "model/appSupportStore.h"
#include "model/keychainStore.h"
#include "model/localStore.h"
#include "support/awaitTask.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

const QString apiKey = QStringLiteral("apiBaseURL");

// Settings that cannot be saved (a read-only home, here a file writer that always fails): the user
// is told once, in Chinese, with the file's path, however many writes fail after it.
TEST(AppModelStartUp, TellsOnceWhenTheSettingsCannotBeSaved)
{
    AppFixture f;
    f.defaultsWriter = [](const QString&, const QByteArray&, QString* error) {
        *error = QStringLiteral("Read-only file system");
        return false;
    };
    AppModel& model = f.makeModel();
    model.defaults().setBoolean(QStringLiteral("privacyMode"), true);
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    for (int i = 0; i < 3; ++i)
        model.defaults().setInteger(QStringLiteral("maxConcurrency"), i + 1);
    // The condition never holds, so this waits out the full 300 ms. That gives the later failures
    // time to add a second report, which the count below would show as 2.
    waitUntil([] { return false; }, 300);
    const QString message = *model.errorMessage();
    EXPECT_EQ(message.count(QStringLiteral("设置无法保存")), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(f.defaultsPath)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Read-only file system"))) << message.toStdString();
}

// Damaged stored state: the client starts with what it can read, keeps every readable entry of
// a damaged list, and tells the user once what could not be read and where its bytes are.
TEST(AppModelStartUp, TellsOnceWhatStoredStateCouldNotBeRead)
{
    AppFixture f;
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    {
        // A first model writes a genuine list of two tasks. It has to end before the stored bytes
        // are altered, or its last save could overwrite the damage.
        AppModel& model = f.makeModel();
        ASSERT_TRUE(model.enqueueLocalVideo(folder.id, f.writeFile(QStringLiteral("Videos/a.mp4"), 10)));
        ASSERT_TRUE(model.enqueueLocalVideo(folder.id, f.writeFile(QStringLiteral("Videos/b.mp4"), 10)));
        f.endModel();
    }
    const QByteArray tasks = *f.defaults().data(LocalStore::tasksKey);
    // Losing 30 bytes at the end spoils the last entry only. New tasks are stored in front, so the
    // one that survives is b.mp4, although it was queued second.
    f.defaults().setData(LocalStore::tasksKey, tasks.left(tasks.size() - 30));
    // This is valid JSON of the wrong shape. It has no entries to keep, so the message reports the
    // records as unreadable as a whole and not in part.
    f.defaults().setData(LocalStore::uploadRecordsKey, R"({"not":"a list"})");
    // Builds the model again over the same storage and waits out 200 ms; true means that nothing
    // was reported.
    const auto quietStart = [&] {
        AppModel& model = f.makeModel();
        waitUntil([] { return false; }, 200);
        return !model.errorMessage().has_value();
    };

    AppModel& model = f.makeModel();
    ASSERT_TRUE(waitUntil([&] { return model.errorMessage().has_value(); }));
    const QString message = *model.errorMessage();
    EXPECT_EQ(model.tasks().size(), 1);
    EXPECT_EQ(model.tasks().first().fileName, QStringLiteral("b.mp4"));
    EXPECT_TRUE(message.contains(QStringLiteral("任务列表：部分条目无法读取，已保留能读出的 1 条")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("上传记录：无法读取"))) << message.toStdString();
    EXPECT_TRUE(message.contains(f.defaultsPath)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“tasks.unreadable”、“upload_records.unreadable”")))
        << message.toStdString();
    // The damage is reported by the start that finds it, so the next start has nothing to tell.
    EXPECT_TRUE(quietStart());

    // A settings file that is not one is moved aside; the message says where.
    f.endModel();
    // Here the file itself is cut inside a string, so none of it parses, whereas the damage above
    // sat in one value of a readable file.
    QFile cut(f.defaultsPath);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(R"({"folders": {"data": ")");
    cut.close();
    AppModel& fresh = f.makeModel();
    ASSERT_TRUE(waitUntil([&] { return fresh.errorMessage().has_value(); }));
    // Only the beginning of the new name is checked; what follows the last hyphen is left open.
    EXPECT_TRUE(fresh.errorMessage()->contains(QStringLiteral("设置文件无法读取，原文件已移到 ") + f.defaultsPath
                                               + QStringLiteral(".unreadable-")))
        << fresh.errorMessage()->toStdString();
    EXPECT_TRUE(quietStart());
}

TEST(AppModelStartUp, TakesTheFirstStoredBaseURLAndWritesItBackEverywhere)
{
    struct Case {
        const char* name;
        QString inDefaults, inKeyring, inFiles;
        QString stored; // what all three places hold afterwards
        QString client; // the client's normalised base
    };
    const QList<Case> cases = {
        {"files only, blanks and a trailing slash",
         {},
         {},
         QStringLiteral("  https://x.example/api/ \n"),
         QStringLiteral("https://x.example/api/"),
         QStringLiteral("https://x.example/api")},
        {"keyring before files", QStringLiteral("  "), QStringLiteral("https://k.example"),
         QStringLiteral("https://f.example"), QStringLiteral("https://k.example"), QStringLiteral("https://k.example")},
        {"defaults first, no scheme",
         QStringLiteral("d.example:8443"),
         QStringLiteral("https://k.example"),
         {},
         QStringLiteral("d.example:8443"),
         QStringLiteral("https://d.example:8443")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        if (!c.inDefaults.isEmpty())
            f.defaults().setString(apiKey, c.inDefaults);
        if (!c.inKeyring.isEmpty())
            f.credentials.items.insert(KeychainStore::apiBaseURLAccount, c.inKeyring);
        if (!c.inFiles.isEmpty())
            AppSupportStore::save(AppSupportStore::Edit::apiBaseURL(c.inFiles), f.roots);
        AppModel& model = f.makeModel();
        EXPECT_EQ(model.api().baseURLString(), c.client);
        EXPECT_EQ(f.defaults().string(apiKey), c.stored);
        EXPECT_EQ(f.credentials.items.value(KeychainStore::apiBaseURLAccount), c.stored);
        // The preference files are rewritten on the model's writer, which ends with the model.
        f.endModel();
        EXPECT_EQ(AppSupportStore::readAPIBaseURL(f.roots), c.stored);
    }
}

TEST(AppModelStartUp, WithoutAnyBaseURLDeletesAStoredTokenAndStaysSignedOut)
{
    AppFixture f;
    f.credentials.items.insert(KeychainStore::accessTokenAccount, QStringLiteral("at-old"));
    AppModel& model = f.makeModel();
    EXPECT_FALSE(model.session());
    EXPECT_FALSE(model.isLoggedIn());
    // The token is deleted and not just ignored, so a later start that does have an address cannot
    // pick it up.
    EXPECT_FALSE(f.credentials.items.contains(KeychainStore::accessTokenAccount));
    EXPECT_FALSE(f.defaults().string(apiKey));
}

TEST(AppModelStartUp, CopiesTheLastUserNameFromThePreferenceFiles)
{
    AppFixture f;
    AppSupportStore::save(AppSupportStore::Edit::lastLoginUsername(QStringLiteral("alice")), f.roots);
    f.makeModel();
    EXPECT_EQ(f.defaults().string(QStringLiteral("lastLoginUsername")), QStringLiteral("alice"));
}

TEST(AppModelStartUp, RestoresTheSessionThenRefreshesTheProfileFromTheControlPlane)
{
    AppFixture f;
    f.storeSignedInState();
    // The stored profile differs from the control plane's in this value, which tells the two
    // apart: while the stale one is in force, the effective concurrency cannot exceed 1.
    SyncProfile stale = f.account.profile;
    stale.upload.max_concurrency = 1;
    {
        LocalStore store(f.defaults());
        store.saveProfile(stale);
    }
    AppModel& model = f.makeModel();
    ASSERT_TRUE(model.session());
    EXPECT_TRUE(model.isLoggedIn());
    EXPECT_EQ(model.session()->account, f.account.profile.account);
    // Nothing waits between makeModel and this check, so it still sees the stored profile and not
    // the fetched one.
    EXPECT_EQ(model.profile(), stale);
    EXPECT_TRUE(model.isPeriodicProfileRefreshRunning());

    // The status message marks the end of the refresh; compared any earlier, the profile could
    // still be the stale one.
    ASSERT_TRUE(waitUntil([&] { return model.profileStatusMessage().has_value(); }));
    EXPECT_EQ(model.profileStatusMessage(), QStringLiteral("配置已同步"));
    EXPECT_EQ(model.profile(), f.account.profile);
    EXPECT_EQ(model.effectiveMaxConcurrency(), 4);
    EXPECT_TRUE(model.lastProfileSyncedAt());
}

TEST(AppModelStartUp, TakesTheSessionAccountFromTheProfileOrGoesWithout)
{
    // A token is enough for a session. The account is taken from the stored profile, and without
    // one it stays empty while the model still counts as logged in.
    for (const bool withProfile : {true, false}) {
        SCOPED_TRACE(withProfile ? "profile stored" : "nothing stored");
        AppFixture f;
        f.defaults().setString(apiKey, f.server.baseUrl());
        f.credentials.items.insert(KeychainStore::accessTokenAccount, QStringLiteral("at-unknown"));
        if (withProfile) {
            LocalStore store(f.defaults());
            store.saveProfile(f.account.profile);
        }
        AppModel& model = f.makeModel();
        ASSERT_TRUE(model.session());
        EXPECT_TRUE(model.isLoggedIn());
        if (withProfile) {
            EXPECT_EQ(model.session()->account, f.account.profile.account);
        } else {
            EXPECT_FALSE(model.session()->account);
        }
    }
}

// Start-up never waits for the keyring: the model starts signed out and restores the session
// once the token arrives. A sign-in while the keyring is still asked decides the session, and
// the late answer (the token of before) changes nothing.
TEST(AppModelStartUp, ALateKeyringRestoresTheSessionAfterwardsUnlessASignInCameFirst)
{
    for (const bool signInMeanwhile : {false, true}) {
        SCOPED_TRACE(signInMeanwhile ? "signed in meanwhile" : "left alone");
        AppFixture f;
        f.storeSignedInState();
        const QString storedToken = f.credentials.items.value(KeychainStore::accessTokenAccount);
        // Declared before the model because the environment points at it: locals are destroyed in
        // reverse order, so it outlives the model that asks it.
        LateCredentials late(f.credentials);
        AppEnvironment env = f.environment();
        env.credentials = &late;
        AppModel model(env);
        EXPECT_FALSE(model.isLoggedIn());
        EXPECT_TRUE(model.isRestoringSession());
        if (!signInMeanwhile) {
            ASSERT_TRUE(waitUntil([&] { return model.isLoggedIn(); }));
            ASSERT_TRUE(waitUntil([&] { return !model.isRestoringSession(); }));
            EXPECT_EQ(model.session()->accessToken, storedToken);
            EXPECT_TRUE(model.isPeriodicProfileRefreshRunning());
            continue;
        }
        const LoginDone done{f.plane->issueToken(QStringLiteral("demo")), f.account.profile.account, f.account.profile};
        EXPECT_TRUE(await(model.applyMfaLoginResult(done, QStringLiteral("demo"), QStringLiteral("demo-pass"))));
        // This has to be longer than the delay of LateCredentials. With a shorter wait the checks
        // below would pass before the old token had a chance to replace the new one, in the
        // session or in the keyring.
        QTest::qWait(600);
        ASSERT_TRUE(model.session());
        EXPECT_EQ(model.session()->accessToken, done.accessToken);
        EXPECT_EQ(f.credentials.items.value(KeychainStore::accessTokenAccount), done.accessToken);
    }
}

} // namespace
} // namespace quillmer::test
