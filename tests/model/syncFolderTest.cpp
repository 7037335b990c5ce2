/*
 * Checks how a synced folder is read from and written to its stored JSON, and how its series title
 * is resolved. Two tests extend one minimal folder document with extra members, then look at the
 * decoded values, the keys written back or the path of the member that failed.
 */
#include "model/syncFolder.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;
using quillmer::test::decoded;
using quillmer::test::object;

namespace {

// Appends extra just before the closing brace, so it must be empty or begin with a comma. Where it
// repeats a key such as id, the later value replaces the one given here, which is how the failure
// cases spoil a good folder.
QByteArray folderWith(const char* extra)
{
    // "L2hvbWUvdS/op4bpopE=" is the Base64 of the UTF-8 bytes of "/home/u/视频".
    return QByteArray(R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "视频",
        "bookmark": "L2hvbWUvdS/op4bpopE=", "pathDisplay": "/home/u/视频")")
        + extra + "}";
}

} // namespace

TEST(SyncFolder, FullFolderRoundTripsThroughTheStoredForm)
{
    const char* const json = R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "视频",
        "bookmark": "L2hvbWUvdS/op4bpopE=", "pathDisplay": "/home/u/视频", "enabled": false,
        "addedAt": 736257600, "lastScannedAt": 736257660.5, "lastError": "权限不足",
        "targetNodePk": 12, "targetNodeId": "east-1", "targetName": "Node A（east-1）",
        "targetIncomingRelPath": "in/a", "targetCategory": "duanju", "isDramaSeries": true,
        "dramaSeriesTitle": " 剧名 "})";
    const SyncFolder f = decoded<SyncFolder>(json);

    // The Base64 text is decoded on reading, so the field holds the raw bytes.
    EXPECT_EQ(f.bookmark, QStringLiteral("/home/u/视频").toUtf8());
    EXPECT_FALSE(f.enabled);
    // Times are stored as seconds since 2001-01-01 UTC: 736257660.5 is 2024-05-01 12:01:00.5.
    EXPECT_EQ(f.lastScannedAt, QDateTime(QDate(2024, 5, 1), QTime(12, 1, 0, 500), Qt::UTC));
    EXPECT_EQ(f.targetNodePk, 12);
    EXPECT_TRUE(f.isDramaSeries);
    EXPECT_EQ(f.encode(), object(json));
}

TEST(SyncFolder, MissingSwitchesTakeTheirDefaultsAndOnlySixKeysAreWritten)
{
    // A null must act just like a missing key.
    for (const char* extra : {"", R"(, "enabled": null, "isDramaSeries": null, "lastError": null)"}) {
        const SyncFolder f = decoded<SyncFolder>(folderWith(extra).constData());
        EXPECT_TRUE(f.enabled);
        EXPECT_FALSE(f.isDramaSeries);
        EXPECT_FALSE(f.lastError);
        // Both switches are written even at their defaults, while absent optionals are left out.
        // QJsonObject returns its keys sorted, hence the alphabetical list.
        EXPECT_EQ(f.encode().keys(),
                  (QStringList{"bookmark", "enabled", "id", "isDramaSeries", "name", "pathDisplay"}));
        test::expectRoundTrip(f);
    }
}

// A value of the wrong type is refused and not converted: 1 is no boolean and "12" is no number.
TEST(SyncFolder, BadMembersFailTheFolder)
{
    struct Case {
        QByteArray json;
        const char* path;
    } cases[] = {
        {R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "v", "pathDisplay": "/v"})", "bookmark"},
        {folderWith(R"(, "bookmark": "not base64!")"), "bookmark"},
        {folderWith(R"(, "id": "folder-1")"), "id"},
        {folderWith(R"(, "enabled": "yes")"), "enabled"},
        {folderWith(R"(, "isDramaSeries": 1)"), "isDramaSeries"},
        {folderWith(R"(, "targetNodePk": "12")"), "targetNodePk"},
        {folderWith(R"(, "addedAt": "2024-05-01")"), "addedAt"},
        {folderWith(R"(, "dramaSeriesTitle": false)"), "dramaSeriesTitle"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::failurePath<SyncFolder>(c.json.constData()), QString::fromUtf8(c.path)) << c.json.constData();
}

// A blank title counts as none, and the name is then used with its spaces. A real title is
// trimmed.
TEST(SyncFolder, SeriesTitleFallsBackToTheNameWhenBlank)
{
    struct Case {
        const char* title;
        const char* resolved;
    } cases[] = {
        {nullptr, " 文件夹 "},
        {"  \n", " 文件夹 "},
        {"  我的剧 ", "我的剧"},
    };
    for (const Case& c : cases) {
        SyncFolder f;
        f.name = QStringLiteral(" 文件夹 ");
        if (c.title)
            f.dramaSeriesTitle = QString::fromUtf8(c.title);
        EXPECT_EQ(f.resolvedDramaSeriesTitle(), QString::fromUtf8(c.resolved));
    }
}
