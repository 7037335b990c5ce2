/*
 * Checks how one log line is read from stored JSON and written back. Entries are decoded with a
 * counting id source, so an id made up for a line that has none can be predicted. Whole-object
 * comparisons prove that nothing is lost or added on the way. Most members are strict and fail the
 * entry when they are bad, but an unreadable list of names is dropped and the line kept.
 */
#include "model/taskLogEntry.h"

#include "fakes.h"
#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;
using quillmer::test::object;

namespace {

// ids is taken by reference, so its count runs on from one decoded entry to the next.
TaskLogEntry decode(const char* json, UuidSource& ids)
{
    return TaskLogEntry::decode(json::Reader(object(json)), ids);
}

} // namespace

TEST(TaskLogEntry, FullEntryRoundTripsThroughTheStoredForm)
{
    const char* const json = R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "ts": 700000000.25,
        "source": "server", "stage": "http", "code": "http_call", "message": "capabilities",
        "serverTs": 1714557600123, "params": "node=east-1", "curl": "curl -sS https://n1"})";
    test::CountingUuids ids;
    const TaskLogEntry e = decode(json, ids);

    EXPECT_EQ(e.id, QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    // 700000000.25 s after 2001-01-01 UTC is Unix time 1678307200.25, which gives this date with
    // 250 ms.
    EXPECT_EQ(e.ts, QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 250), Qt::UTC));
    EXPECT_EQ(e.source, TaskLogSource::server);
    // Unlike ts, this stays a plain integer; it is too large for 32 bits.
    EXPECT_EQ(e.serverTs, 1714557600123LL);
    EXPECT_EQ(e.encode(), object(json));
}

// The names a line was written with are kept with it; a line stored before has none, which is
// not the same as a line that named nothing.
TEST(TaskLogEntry, WrittenNamesRoundTripAndAnOlderLineHasNone)
{
    const char* const json = R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "ts": 1, "source": "client",
        "code": "http_call", "message": "POST /v1/mac-inbox/sessions", "names": [
        {"field": "file_name", "value": "1.mp4", "kind": "file"},
        {"field": "series_title", "value": "Dr. Who", "kind": "folder"},
        {"field": "relative_path", "value": "Vol. 2/1.mp4", "kind": "file_path"},
        {"value": "/m/Dr. Who", "kind": "folder_path"}]})";
    test::CountingUuids ids;
    const TaskLogEntry e = decode(json, ids);
    ASSERT_TRUE(e.names);
    ASSERT_EQ(e.names->size(), 4);
    EXPECT_EQ(e.names->at(1),
              (WrittenName{QStringLiteral("series_title"), QStringLiteral("Dr. Who"), WrittenName::Kind::folder}));
    // The last name has no field key. It decodes to an empty field, and encode has to leave the
    // key out again for the whole object to match.
    EXPECT_EQ(e.names->at(3), (WrittenName{QString(), QStringLiteral("/m/Dr. Who"), WrittenName::Kind::folderPath}));
    EXPECT_EQ(e.encode(), object(json));

    const TaskLogEntry older = decode(R"({"ts": 1, "source": "client", "code": "c", "message": "m"})", ids);
    // names is an optional list: unset means the line was stored without the key, and an empty
    // list is written as [] and read back as empty, not as unset.
    EXPECT_FALSE(older.names);
    TaskLogEntry none = older;
    none.names = QList<WrittenName>();
    EXPECT_EQ(none.encode().value(u"names"), QJsonArray());
    EXPECT_EQ(TaskLogEntry::decode(json::Reader(none.encode()), ids).names, QList<WrittenName>());
    // Names it cannot all read leave the line as one stored before names were kept.
    const TaskLogEntry unknown = decode(
        R"({"ts": 1, "source": "client", "code": "c", "message": "m", "names": [{"value": "a", "kind": "x"}]})", ids);
    EXPECT_EQ(unknown.message, QStringLiteral("m"));
    // One unknown kind discards the whole list. A bad value in another optional member, such as a
    // number for curl, fails the entry instead.
    EXPECT_FALSE(unknown.names);
}

TEST(TaskLogEntry, MissingOrNullIdGetsAFreshOneAndOptionalsStayOut)
{
    test::CountingUuids ids;
    const TaskLogEntry first = decode(R"({"ts": 1, "source": "client", "code": "c", "message": "m"})", ids);
    const TaskLogEntry second = decode(
        R"({"id": null, "ts": 1, "source": "client", "code": "c", "message": "m", "stage": null})", ids);

    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    // The contents are the same, as a null stage equals a missing one, so the entries differ by id
    // alone and comparison must include it.
    EXPECT_NE(first, second);
    EXPECT_FALSE(second.stage || second.serverTs || second.params || second.curl);
    EXPECT_EQ(second.encode().keys(), (QStringList{"code", "id", "message", "source", "ts"}));
    // The source counts from 1 and each of the two entries took one id, so the second holds 2.
    EXPECT_EQ(second.encode().value(u"id").toString(), QStringLiteral("00000000-0000-0000-0000-000000000002"));
}

// An id that is present but malformed is an error and is not replaced by a fresh one. The braced
// form fails as well, although QUuid::fromString accepts it, so the decoder has to be stricter
// than Qt. Entries without an id still fail on the member named, since a missing id is filled in.
TEST(TaskLogEntry, BadMembersFailTheEntry)
{
    struct Case {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"id": "x", "ts": 1, "source": "client", "code": "c", "message": "m"})", "id"},
        {R"({"id": "{0F8FAD5B-D9CB-469F-A165-70867728950E}", "ts": 1, "source": "client", "code": "c",
             "message": "m"})",
         "id"},
        {R"({"source": "client", "code": "c", "message": "m"})", "ts"},
        {R"({"ts": "2024-01-01", "source": "client", "code": "c", "message": "m"})", "ts"},
        {R"({"ts": 1, "source": "Server", "code": "c", "message": "m"})", "source"},
        {R"({"ts": 1, "code": "c", "message": "m"})", "source"},
        {R"({"ts": 1, "source": "client", "code": "c"})", "message"},
        {R"({"ts": 1, "source": "client", "message": "m"})", "code"},
        {R"({"ts": 1, "source": "client", "code": "c", "message": "m", "serverTs": 1.5})", "serverTs"},
        {R"({"ts": 1, "source": "client", "code": "c", "message": "m", "curl": 7})", "curl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::failurePath<TaskLogEntry>(c.json), QString::fromUtf8(c.path)) << c.json;
}
