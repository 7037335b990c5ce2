/*
 * Exercises the store that keeps the device id, the API base URL and the last login name in three
 * preference files, two JSON and one property list. A read walks the files in path order and takes
 * its answer from the first that parses; a base URL missing there is then looked up in the text
 * files beside them. A save changes one field, carries the others over and writes the files
 * independently, so it succeeds if at least one file takes it. The tests plant raw bytes through
 * the fixture and check both the store's answers and the bytes on disk.
 */
#include "model/appSupportStore.h"

#include "logCapture.h"
#include "platform/xmlPropertyList.h"
#include "storeFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quillmer;
using test::readAll;

namespace {

// The user name is deliberately an integer: the file still parses and its two strings stay
// readable, while the name reads as absent.
const QByteArray kPlistWithDevice = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>device_id</key><string>PLIST-DEVICE</string>
<key>api_base_url</key><string>https://plist.example</string>
<key>last_login_username</key><integer>7</integer>
</dict></plist>
)";

class AppSupportStoreTest : public ::testing::Test {
protected:
    // Puts `bytes` into the preference file of the given position (0, 1 or 2).
    void putFile(int index, const QByteArray& bytes)
    {
        // The index is the file's rank in reading order: 0 is asked first, and 2 is the property
        // list.
        const QString path = AppSupportStore::filePaths(t.roots).at(index);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed ASSERT_TRUE returns from this helper only; the calling test carries on without
        // the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString sideFile(int index) const
    {
        // The property list lies directly in the config home, so position 2 gives the side file in
        // that folder itself.
        return QFileInfo(AppSupportStore::filePaths(t.roots).at(index)).absolutePath()
            + QStringLiteral("/api_base_url.txt");
    }

    test::TempRoots t;
};

} // namespace

TEST_F(AppSupportStoreTest, FilesLiveUnderTheDataAndConfigHomes)
{
    // The order matters as much as the paths, since it decides which file wins a read.
    EXPECT_EQ(AppSupportStore::filePaths(t.roots),
              (QStringList{t.roots.dataHome + QStringLiteral("/quillmer/prefs.json"),
                           t.roots.dataHome + QStringLiteral("/com.vantoq.quillmer/prefs.json"),
                           t.roots.configHome + QStringLiteral("/com.vantoq.quillmer.durable.plist")}));
}

TEST_F(AppSupportStoreTest, TheFirstFileThatParsesDecidesEveryField)
{
    // An empty record in the first file hides the identifier of the third.
    putFile(0, "{}");
    // Holds a usable device id, so a read that searched file by file for each field would return
    // it and fail the test.
    putFile(2, kPlistWithDevice);
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), std::nullopt);
}

TEST_F(AppSupportStoreTest, UnparsableFilesAreSkipped)
{
    // The first file does not exist and this one cannot be parsed, so the read has to pass over
    // both to reach the property list.
    putFile(1, "neither JSON nor a property list");
    putFile(2, kPlistWithDevice);
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("PLIST-DEVICE"));
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(t.roots), QStringLiteral("https://plist.example"));
    // A member of another type than text is absent in a property list.
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(t.roots), std::nullopt);

    // A JSON member of the wrong type makes the whole file unreadable; the next file decides.
    putFile(0, R"({"api_base_url": 5, "device_id": "FIRST"})");
    // The file above has a sound device_id, but its numeric URL rules the whole file out, so FIRST
    // is not returned. The value here is also trimmed on reading: the \n is a JSON escape for a
    // line break.
    putFile(1, R"({"device_id": "  SECOND\n", "last_login_username": "张三"})");
    EXPECT_EQ(AppSupportStore::readDeviceId(t.roots), QStringLiteral("SECOND"));
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(t.roots), QStringLiteral("张三"));
}

TEST_F(AppSupportStoreTest, TheBaseUrlFallsBackToTheSideFiles)
{
    // This file parses and so decides, but its blank URL counts as missing, which sends the read
    // on to the side files.
    putFile(0, R"({"api_base_url": "  ", "device_id": "D"})");
    const QString side = sideFile(2);
    QDir().mkpath(QFileInfo(side).absolutePath());
    QFile file(side);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("https://side.example\n");
    // The write is buffered; without closing, the store could read an empty file.
    file.close();
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(t.roots), QStringLiteral("https://side.example"));

    // With the side file gone there is no source left, and the blank URL in the JSON file is
    // reported as no value, not as an empty string.
    QFile::remove(side);
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(t.roots), std::nullopt);
}

TEST_F(AppSupportStoreTest, SavingWritesAllThreeFilesAndTheSideFiles)
{
    // The first file is missing, so the fields the save has to keep come from this one: the id D-1
    // and a name that is present but empty.
    putFile(1, R"({"device_id": "D-1", "last_login_username": ""})");
    ASSERT_TRUE(AppSupportStore::save(
        AppSupportStore::Edit::apiBaseURL(QStringLiteral("  https://sync.example/api \n")), t.roots));

    // The JSON is compared byte by byte: the edited URL is trimmed, the keys are in alphabetical
    // order, the indent is four spaces and a line break ends the file. The empty name is kept as
    // an empty string.
    const QByteArray json = "{\n    \"api_base_url\": \"https://sync.example/api\",\n"
                            "    \"device_id\": \"D-1\",\n    \"last_login_username\": \"\"\n}\n";
    const QStringList paths = AppSupportStore::filePaths(t.roots);
    EXPECT_EQ(readAll(paths[0]), json);
    EXPECT_EQ(readAll(paths[1]), json);
    // The property list leaves the empty user name out.
    const QMap<QString, QString> plist{{QStringLiteral("api_base_url"), QStringLiteral("https://sync.example/api")},
                                       {QStringLiteral("device_id"), QStringLiteral("D-1")}};
    EXPECT_EQ(XmlPropertyList::readStringDictionary(readAll(paths[2])), plist);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readAll(sideFile(i)), "https://sync.example/api") << i;
}

TEST_F(AppSupportStoreTest, BlankInputWritesNothingExceptForTheUserName)
{
    // A blank URL or id is refused before anything is written, so not even empty files appear.
    EXPECT_FALSE(AppSupportStore::save(AppSupportStore::Edit::apiBaseURL(QStringLiteral(" \t\n")), t.roots));
    EXPECT_FALSE(AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral("  ")), t.roots));
    for (const QString& path : AppSupportStore::filePaths(t.roots))
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();

    ASSERT_TRUE(AppSupportStore::save(AppSupportStore::Edit::lastLoginUsername(QStringLiteral(" 李四 ")), t.roots));
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(t.roots), QStringLiteral("李四"));
    // For the user name a blank is a valid edit that clears it: the save succeeds and the key
    // disappears from the files, instead of staying with an empty value.
    ASSERT_TRUE(AppSupportStore::save(AppSupportStore::Edit::lastLoginUsername(QStringLiteral("   ")), t.roots));
    for (const QString& path : AppSupportStore::filePaths(t.roots))
        EXPECT_FALSE(readAll(path).contains("last_login_username")) << path.toStdString();
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(t.roots), std::nullopt);
}

TEST_F(AppSupportStoreTest, AnUnwritableDataHomeStillLeavesThePropertyList)
{
    // A plain file where the data home should be: both JSON files fail, the property list works.
    t.dir.write(QStringLiteral("data"), "in the way");
    test::LogCapture log("com.vantoq.quillmer.DurablePrefs");
    EXPECT_TRUE(AppSupportStore::save(AppSupportStore::Edit::apiBaseURL(QStringLiteral("https://a.example")), t.roots));

    const QStringList paths = AppSupportStore::filePaths(t.roots);
    const QStringList errors = log.texts(QtCriticalMsg);
    // One error for each JSON file, in path order; the successful property list is logged as info
    // below.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("save failed ") + paths[0] + QStringLiteral(": ")));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("save failed ") + paths[1] + QStringLiteral(": ")));
    EXPECT_EQ(log.texts(QtInfoMsg), QStringList{QStringLiteral("saved durable prefs → ") + paths[2]});
    EXPECT_EQ(AppSupportStore::readAPIBaseURL(t.roots), QStringLiteral("https://a.example"));
    EXPECT_EQ(readAll(sideFile(2)), "https://a.example");

    // With the config home blocked as well nothing is written and the save says so.
    QDir(t.roots.configHome).removeRecursively();
    // The earlier save created the config home as a folder, so it has to be removed before a plain
    // file can take its name.
    t.dir.write(QStringLiteral("config"), "in the way");
    EXPECT_FALSE(AppSupportStore::save(AppSupportStore::Edit::deviceId(QStringLiteral("D")), t.roots));
}

TEST_F(AppSupportStoreTest, TextsAPropertyListCannotHoldFailOnlyThatFile)
{
    // XML 1.0 does not allow the control character U+0007, so the property list is not written,
    // whereas JSON can escape it. The two JSON files are enough for the save to count as done.
    EXPECT_TRUE(AppSupportStore::save(AppSupportStore::Edit::lastLoginUsername(QStringLiteral("bell\x07")), t.roots));
    const QStringList paths = AppSupportStore::filePaths(t.roots);
    EXPECT_TRUE(QFile::exists(paths[0]));
    EXPECT_FALSE(QFile::exists(paths[2]));
    EXPECT_EQ(AppSupportStore::readLastLoginUsername(t.roots), QStringLiteral("bell\x07"));
}
