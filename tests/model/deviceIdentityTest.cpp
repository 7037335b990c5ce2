#include "model/deviceIdentity.h"

#include "fakes.h"
#include "model/appSupportStore.h"
#include "storeFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    test::TempRoots t;
    Defaults defaults{t.dir.filePath(QStringLiteral("defaults.json"))};
};

} // namespace

TEST_F(DeviceIdentityTest, ANewIdentifierIsAnUpperCaseUuidKeptInBothPlaces)
{
    const QString id = DeviceIdentity::id(defaults, t.roots);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(DeviceIdentity::id(defaults, t.roots), id);
    EXPECT_EQ(defaults.string(DeviceIdentity::defaultsKey), id);
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), id);
}

TEST_F(DeviceIdentityTest, SurvivesTheLossOfEitherCopy)
{
    test::CountingUuids uuids;
    const QString id = DeviceIdentity::id(defaults, t.roots, uuids);

    // The defaults are gone (a new settings file): the preference files give the id back.
    Defaults fresh(t.dir.filePath(QStringLiteral("other-defaults.json")));
    EXPECT_EQ(DeviceIdentity::id(fresh, t.roots, uuids), id);
    EXPECT_EQ(fresh.string(DeviceIdentity::defaultsKey), id);

    // The preference files are gone: the defaults give it back and the files are written again.
    for (const QString& path : AppSupportStore::filePaths(t.roots))
        QFile::remove(path);
    EXPECT_EQ(DeviceIdentity::id(defaults, t.roots, uuids), id);
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), id);
}

TEST_F(DeviceIdentityTest, AdoptsTheDurableIdentifierWhenTheDefaultsHoldNone)
{
    struct Case {
        const char* name;
        std::function<void(Defaults&)> prepare;
    } cases[] = {
        {"absent", [](Defaults&) {}},
        {"empty", [](Defaults& d) { d.setString(DeviceIdentity::defaultsKey, QString()); }},
        {"blanks only", [](Defaults& d) { d.setString(DeviceIdentity::defaultsKey, QStringLiteral(" \t ")); }},
        {"another kind", [](Defaults& d) { d.setData(DeviceIdentity::defaultsKey, "ID"); }},
    };
    AppSupportStore::saveDeviceId(QStringLiteral(" DURABLE-ID\n"), t.roots);
    for (const Case& c : cases) {
        Defaults d(t.dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json")));
        c.prepare(d);
        EXPECT_EQ(DeviceIdentity::id(d, t.roots), QStringLiteral("DURABLE-ID")) << c.name;
        EXPECT_EQ(d.string(DeviceIdentity::defaultsKey), QStringLiteral("DURABLE-ID")) << c.name;
    }
}

TEST_F(DeviceIdentityTest, TheDefaultsValueIsReturnedAsStoredAndMirroredTrimmed)
{
    defaults.setString(DeviceIdentity::defaultsKey, QStringLiteral("  padded-id "));
    AppSupportStore::saveDeviceId(QStringLiteral("OLD"), t.roots);
    EXPECT_EQ(DeviceIdentity::id(defaults, t.roots), QStringLiteral("  padded-id "));
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("padded-id"));
}
