/*
 * Checks the stored JSON form of an upload record in both directions: which members it must have,
 * which may be absent, and which wrong values make the whole record fail. Most tests build on
 * recordWith(), a minimal valid record whose members can be added to or overridden. The helpers of
 * jsonFixture.h decode the text or report the member that failed.
 */
#include "model/localUploadRecord.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmer;
using quillmer::test::decoded;
using quillmer::test::object;

namespace {

// The extra text is either empty or starts with a comma. A member given again there overrides the
// one above, since Qt's parser keeps the last of two equal keys; this is how the tests below
// replace a valid value by a bad one.
QByteArray recordWith(const char* extra)
{
    return QByteArray(R"({"id": "f|/v/a.mp4|10|1.5", "contentHash": "ab12", "localPath": "/v/a.mp4",
        "fileName": "a.mp4", "sizeBytes": 10, "coverSizeBytes": 0, "status": "success",
        "uploadedAt": 736257600)")
        + extra + "}";
}

} // namespace

TEST(LocalUploadRecord, FullRecordRoundTripsThroughTheStoredForm)
{
    const char* const json = R"({"id": "k", "contentHash": "ab12", "localPath": "/v/a.mp4",
        "fileName": "a.mp4", "sizeBytes": 10, "mtime": 1714564799.25, "coverLocalPath": "/v/a.jpg",
        "coverFileName": "a.jpg", "coverSizeBytes": 2048, "coverUploaded": false, "status": "skipped",
        "uploadedAt": 736257600.5, "nodeId": "east-1", "folderId": "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "targetNodePk": 12, "targetIncomingRelPath": "in/a", "targetCategory": "short",
        "transportName": "sftp", "assetId": 77, "assetNo": "A-77", "publishStatus": "draft", "kind": 1,
        "seriesId": 5, "seriesNo": "S-5", "seriesTitle": "剧", "episodeNo": 3,
        "distributeConsumers": [], "distributeSummary": "无", "resolvedAt": 736257700})";
    const LocalUploadRecord r = decoded<LocalUploadRecord>(json);

    EXPECT_EQ(r.mtime, 1714564799.25);
    // False is a value of its own here, distinct from the absent state that the next test checks.
    EXPECT_EQ(r.coverUploaded, false);
    EXPECT_EQ(r.folderId, QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    // An empty list is likewise present, so it is written back as [] and not left out.
    EXPECT_EQ(r.distributeConsumers, QList<QString>());
    // Compares whole objects, so a member lost, added or changed in form fails. It covers the
    // upper-case folder id and the half second in uploadedAt.
    EXPECT_EQ(r.encode(), object(json));
}

TEST(LocalUploadRecord, EightRequiredMembersAloneDecodeAndAreAllThatIsWritten)
{
    // For an optional member null means the same as absent, so neither of these is written back.
    const LocalUploadRecord r = decoded<LocalUploadRecord>(
        recordWith(R"(, "coverUploaded": null, "mtime": null)").constData());
    EXPECT_FALSE(r.coverUploaded);
    EXPECT_FALSE(r.mtime);
    EXPECT_EQ(r.encode(), object(recordWith("").constData()));

    // Any status text is kept as it came.
    EXPECT_EQ(decoded<LocalUploadRecord>(recordWith(R"(, "status": "Finalizing?")").constData()).status,
              QStringLiteral("Finalizing?"));
}

TEST(LocalUploadRecord, BadMembersFailTheRecord)
{
    // The first row leaves out a required member and the others override one. Null fails for a
    // required member such as uploadedAt, and text is not converted: "10" is no number and "true"
    // no boolean.
    struct Case {
        QByteArray json;
        const char* path;
    } cases[] = {
        {R"({"id": "k", "contentHash": "ab", "localPath": "/a", "fileName": "a", "sizeBytes": 1,
             "status": "success", "uploadedAt": 1})",
         "coverSizeBytes"},
        {recordWith(R"(, "uploadedAt": null)"), "uploadedAt"},
        {recordWith(R"(, "sizeBytes": "10")"), "sizeBytes"},
        {recordWith(R"(, "targetNodePk": "12")"), "targetNodePk"},
        {recordWith(R"(, "folderId": "folder")"), "folderId"},
        {recordWith(R"(, "coverUploaded": "true")"), "coverUploaded"},
        {recordWith(R"(, "mtime": "1714564799")"), "mtime"},
        {recordWith(R"(, "status": 1)"), "status"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::failurePath<LocalUploadRecord>(c.json.constData()), QString::fromUtf8(c.path))
            << c.json.constData();
}

TEST(LocalUploadRecord, NonFiniteMtimeIsLeftOutSoTheLedgerStaysWritable)
{
    LocalUploadRecord r = decoded<LocalUploadRecord>(recordWith("").constData());
    r.mtime = std::numeric_limits<double>::quiet_NaN();
    // Goes through the written bytes and not just the object, because JSON text has no form for
    // NaN.
    const LocalUploadRecord loaded = json::decodeDocument<LocalUploadRecord>(json::writeCompact(r.encode()));
    EXPECT_FALSE(loaded.mtime);
}
