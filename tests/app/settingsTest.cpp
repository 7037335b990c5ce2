/*
 * Checks how settings are read, bounded and combined, first on a bare AppSettings over a Defaults
 * store, then through an AppModel built by AppFixture. The bare tests plant raw values under the
 * settings keys, read them back through the getters and pass profiles straight to the static
 * effective functions. The model tests call its setters and compare the signals sent, the address
 * its client uses and what the store holds.
 */
#include "appFixture.h"

#include "api/macSyncAPI.h"
#include "app/appSettings.h"
#include "model/localStore.h"
#include "support/awaitTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

TEST(AppSettings, ClampsStoredAndWrittenValues)
{
    TempDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("d.json")));
    AppSettings settings(defaults);
    EXPECT_EQ(settings.localMaxConcurrency(), 4);
    EXPECT_EQ(settings.localSpeedLimitBps(), 0);
    EXPECT_TRUE(settings.notifyOnUploadComplete());

    // One raw value goes under both keys, and each setting bounds it its own way: 12 is cut to 8
    // as a concurrency but passes as a speed, and 0 becomes 1 but stays 0. The string "6" and the
    // fraction 2.5 count as unset, so they give the defaults 4 and 0.
    const struct {
        Defaults::Value stored;
        int concurrency;
        qint64 speed;
    } reads[] = {
        {qint64(0), 1, 0}, {qint64(12), 8, 12}, {qint64(-5), 1, 0}, {QStringLiteral("6"), 4, 0}, {2.5, 4, 0},
    };
    for (const auto& r : reads) {
        defaults.set(AppSettings::maxConcurrencyKey, r.stored);
        defaults.set(AppSettings::speedLimitKey, r.stored);
        EXPECT_EQ(settings.localMaxConcurrency(), r.concurrency);
        EXPECT_EQ(settings.localSpeedLimitBps(), r.speed);
    }
    settings.setLocalMaxConcurrency(12);
    EXPECT_EQ(defaults.integer(AppSettings::maxConcurrencyKey), 8);
    settings.setLocalSpeedLimitBps(-5);
    EXPECT_EQ(defaults.integer(AppSettings::speedLimitKey), 0);
}

TEST(AppSettings, CombinesTheServerLimitsWithTheLocalOnes)
{
    const auto profile = [](std::optional<qint64> concurrency, std::optional<qint64> rate) {
        SyncProfile p;
        p.upload.max_concurrency = concurrency;
        p.upload.rate_limit_bps = rate;
        return std::optional<SyncProfile>(p);
    };
    // A local speed of 0 means no limit, so it does not win as the smaller number: 5,000,000 with
    // 0 gives 5,000,000.
    EXPECT_EQ(AppSettings::effectiveSpeedLimitBps(profile({}, 5'000'000), 0), 5'000'000);
    EXPECT_EQ(AppSettings::effectiveSpeedLimitBps(profile({}, 5'000'000), 1'000'000), 1'000'000);
    EXPECT_EQ(AppSettings::effectiveSpeedLimitBps(profile({}, 5'000'000), 9'000'000), 5'000'000);
    EXPECT_EQ(AppSettings::effectiveSpeedLimitBps(profile({}, {}), 2'000'000), 2'000'000);
    EXPECT_EQ(AppSettings::effectiveSpeedLimitBps(std::nullopt, 0), 0);
    // A server concurrency of 0 is lifted to 1; otherwise the smaller value holds, as with 16
    // against 8.
    EXPECT_EQ(AppSettings::effectiveMaxConcurrency(profile(0, {}), 4), 1);
    EXPECT_EQ(AppSettings::effectiveMaxConcurrency(profile({}, {}), 4), 4);
    EXPECT_EQ(AppSettings::effectiveMaxConcurrency(profile(16, {}), 8), 8);
    EXPECT_EQ(AppSettings::effectiveMaxConcurrency(std::nullopt, 3), 3);
}

TEST(AppModelSettings, AnnouncesChangesAndAsksForNotificationsWhenSwitchedOn)
{
    AppFixture f;
    int permissionAsks = 0;
    f.hooks.requestNotificationPermission = [&] { ++permissionAsks; };
    AppModel& model = f.makeModel();
    // Asked once at start, since notifications are on by default.
    ASSERT_TRUE(waitUntil([&] { return permissionAsks == 1; }));
    QSignalSpy changed(&model, &AppModel::settingsChanged);
    model.setLocalMaxConcurrency(0);
    model.setLocalSpeedLimitBps(3'000'000);
    model.setNotifyOnUploadComplete(false);
    model.setNotifyOnUploadComplete(true);
    EXPECT_EQ(changed.size(), 4);
    EXPECT_EQ(permissionAsks, 2);
    EXPECT_EQ(model.localMaxConcurrency(), 1);
    EXPECT_EQ(model.effectiveMaxConcurrency(), 1);
    EXPECT_EQ(model.effectiveSpeedLimitBps(), 3'000'000);
}

TEST(AppModelSettings, CommitsTypedAndImportedBaseURLs)
{
    AppFixture f;
    f.defaults().setString(QStringLiteral("apiBaseURL"), QStringLiteral(" https://a.example/ "));
    AppModel& model = f.makeModel();
    EXPECT_EQ(f.defaults().string(QStringLiteral("apiBaseURL")), QStringLiteral("https://a.example/"));
    EXPECT_EQ(model.api().baseURLString(), QStringLiteral("https://a.example"));

    // A blank entry changes nothing and returns the stored address, slash included. A real one is
    // stored in its normalised form.
    EXPECT_EQ(model.commitAPIBaseURL(QStringLiteral("  ")), QStringLiteral("https://a.example/"));
    EXPECT_EQ(model.commitAPIBaseURL(QStringLiteral(" https://a.example/ ")), QStringLiteral("https://a.example"));
    EXPECT_EQ(f.defaults().string(QStringLiteral("apiBaseURL")), QStringLiteral("https://a.example"));

    // Unlike commitAPIBaseURL, this stores the trimmed text as typed; only the client's base gains
    // the scheme and loses the slash.
    model.setAPIBaseURL(QStringLiteral(" b.example/ "));
    EXPECT_EQ(f.defaults().string(QStringLiteral("apiBaseURL")), QStringLiteral("b.example/"));
    EXPECT_EQ(model.api().baseURLString(), QStringLiteral("https://b.example"));

    f.defaults().remove(QStringLiteral("apiBaseURL"));
    test::await(model.reloadPersistedAPIBaseURLIfNeeded());
    EXPECT_EQ(f.defaults().string(QStringLiteral("apiBaseURL")), QStringLiteral("b.example/"));
}

} // namespace
} // namespace quillmer::test
