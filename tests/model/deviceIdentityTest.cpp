/*
 * Checks how a device gets an identifier and keeps it. The id lives in two places, the defaults
 * and the durable preference files: the defaults are asked first, then the files, and a new UUID
 * is made when neither has one. Whichever copy is missing or differs is brought into line, the
 * defaults at once and the files by a job on the background writer. Tests therefore wait for the
 * writer before they read the files directly.
 */
#include "model/deviceIdentity.h"

#include "fakes.h"
#include "model/appSupportStore.h"
#include "storeFixtures.h"

#include <QRegularExpression>

#include <future>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    test::TempRoots t;
    Defaults defaults{t.dir.filePath(QStringLiteral("defaults.json"))};
    // Declared before the preferences that refer to it, so it is destroyed after them.
    BackgroundWriter writer;
    DurablePrefs files{writer, t.roots};
};

} // namespace

TEST_F(DeviceIdentityTest, ANewIdentifierIsAnUpperCaseUuidKeptInBothPlaces)
{
    const QString id = DeviceIdentity::id(defaults, files);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(id).hasMatch())
        << id.toStdString();
    // The second call has to find the stored id; a fresh UUID would differ.
    EXPECT_EQ(DeviceIdentity::id(defaults, files), id);
    EXPECT_EQ(defaults.string(DeviceIdentity::defaultsKey), id);
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), id);
}

TEST_F(DeviceIdentityTest, SurvivesTheLossOfEitherCopy)
{
    test::CountingUuids uuids;
    const QString id = DeviceIdentity::id(defaults, files, uuids);
    // Until the rewrite is done, the preferences answer from the value waiting in memory. Waiting
    // here makes the next step depend on what is really in the files.
    writer.wait();

    // The defaults are gone (a new settings file): the preference files give the id back.
    Defaults fresh(t.dir.filePath(QStringLiteral("other-defaults.json")));
    EXPECT_EQ(DeviceIdentity::id(fresh, files, uuids), id);
    EXPECT_EQ(fresh.string(DeviceIdentity::defaultsKey), id);

    // The preference files are gone: the defaults give it back and the files are written again.
    for (const QString& path : AppSupportStore::filePaths(t.roots))
        QFile::remove(path);
    // The id comes from the defaults, and the call also notices that the files no longer hold it
    // and queues a rewrite.
    EXPECT_EQ(DeviceIdentity::id(defaults, files, uuids), id);
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), id);
}

TEST_F(DeviceIdentityTest, AdoptsTheDurableIdentifierWhenTheDefaultsHoldNone)
{
    // Four ways in which the defaults hold no usable identifier: no entry, an empty string,
    // blanks, and a value stored as data instead of a string.
    struct Case {
        const char* name;
        std::function<void(Defaults&)> prepare;
    } cases[] = {
        {"absent", [](Defaults&) {}},
        {"empty", [](Defaults& d) { d.setString(DeviceIdentity::defaultsKey, QString()); }},
        {"blanks only", [](Defaults& d) { d.setString(DeviceIdentity::defaultsKey, QStringLiteral(" \t ")); }},
        {"another kind", [](Defaults& d) { d.setData(DeviceIdentity::defaultsKey, "ID"); }},
    };
    // Saved straight through the store, without the writer, so the files are complete before the
    // loop starts. The padding shows that the id is trimmed when adopted.
    AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral(" DURABLE-ID\n")), t.roots);
    for (const Case& c : cases) {
        // A settings file of its own for each case, because the call stores the adopted id and
        // would otherwise spoil the next case.
        Defaults d(t.dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json")));
        c.prepare(d);
        EXPECT_EQ(DeviceIdentity::id(d, files), QStringLiteral("DURABLE-ID")) << c.name;
        EXPECT_EQ(d.string(DeviceIdentity::defaultsKey), QStringLiteral("DURABLE-ID")) << c.name;
    }
}

TEST_F(DeviceIdentityTest, TheDefaultsValueIsReturnedAsStoredAndMirroredTrimmed)
{
    // The defaults win over OLD in the files. The caller gets the padded text unchanged, while the
    // files receive it without the blanks.
    defaults.setString(DeviceIdentity::defaultsKey, QStringLiteral("  padded-id "));
    AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral("OLD")), t.roots);
    EXPECT_EQ(DeviceIdentity::id(defaults, files), QStringLiteral("  padded-id "));
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("padded-id"));
}

TEST_F(DeviceIdentityTest, ThePreferenceFilesAreRewrittenOnTheirWriterThreadOnceForABurst)
{
    defaults.setString(DeviceIdentity::defaultsKey, QStringLiteral("DEVICE-1"));
    AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral("OLD")), t.roots);
    // The writer is busy with a job that waits for the test, so nothing it is given runs yet.
    std::promise<void> release;
    // The job holds its own copy of the shared future, but refers to the local promise that
    // announces its start; the wait below keeps that promise alive until it has been set.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    writer.post([released, &started] {
        started.set_value();
        released.wait();
        return true;
    });
    // After this the writer is inside the waiting job, so the rewrites asked for next can only
    // queue behind it.
    started.get_future().wait();

    // A burst of reports: each call answers at once and leaves the files to the writer.
    test::CountingUuids uuids;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(DeviceIdentity::id(defaults, files, uuids), QStringLiteral("DEVICE-1"));
    // Read past the preferences, directly from disk: the old id is still there although the calls
    // have already answered.
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("OLD"));

    // Has to come before the wait, which would otherwise never return, as the writer's first job
    // would still be blocked.
    release.set_value();
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("DEVICE-1"));
    // The waiting job and one rewrite for the whole burst.
    EXPECT_EQ(writer.jobsRun(), 2u);
}

TEST(DeviceNameTest, TheConfiguredNameElseTheHostNameElseLinux)
{
    EXPECT_EQ(DeviceIdentity::name(QStringLiteral("studio-1"), QStringLiteral("host")), QStringLiteral("studio-1"));
    EXPECT_EQ(DeviceIdentity::name(QString(), QStringLiteral("host")), QStringLiteral("host"));
    // A name of blanks counts as not configured, so the host name is used just as for an empty
    // one.
    EXPECT_EQ(DeviceIdentity::name(QStringLiteral("  "), QStringLiteral("host")), QStringLiteral("host"));
    EXPECT_EQ(DeviceIdentity::name(QString(), QString()), QStringLiteral("Linux"));
}
