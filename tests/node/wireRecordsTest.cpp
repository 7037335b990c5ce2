/*
 * Decodes JSON text into the session, log, capabilities and chunk-reply records and checks both
 * the values that come out and the exact error when decoding fails. Failures go through
 * failureOf(), which turns the thrown error into one string, so a whole set of bad replies can be
 * compared in a table.
 */
#include "base/json.h"
#include "node/chunkPutResponse.h"
#include "node/inboxSession.h"
#include "node/nodeCapabilities.h"
#include "node/nodeSessionLog.h"

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// Joins the reason and the path of the decode error with an at sign. Input that decodes without
// error gives a marker text instead, so a failure that never came shows up as a plain mismatch.
template <class T>
QString failureOf(const QByteArray& json)
{
    try {
        json::decodeDocument<T>(json);
    } catch (const json::DecodeError& e) {
        return e.reason() + u'@' + e.path();
    }
    return QStringLiteral("<decoded>");
}

} // namespace

TEST(WireRecords, ChunkListsKeepIntegersAndSkipOtherScalars)
{
    // From the seven elements only 3, 7 and 3 survive, in order and with the duplicate. The
    // string, the fraction, the boolean and 1e30, which no 64-bit integer can hold, are dropped,
    // and the unknown field is ignored.
    const auto s = json::decodeDocument<InboxSession>(
        R"({"missing_chunks":[3,"4",5.5,true,7,3,1e30],"received_chunks":[],"chunk_count":8,"future_field":{"x":1}})");
    ASSERT_TRUE(s.missing_chunks);
    EXPECT_EQ(s.missing_chunks->values, (QList<qint64>{3, 7, 3}));
    // An empty array is present and empty, which differs from the absent state checked below.
    EXPECT_EQ(s.received_chunks, LenientIntArray{});
    EXPECT_EQ(s.chunk_count, 8);

    // An explicit null and a field left out both decode to no value.
    const auto absent = json::decodeDocument<InboxSession>(R"({"missing_chunks":null})");
    EXPECT_FALSE(absent.missing_chunks.has_value());
    EXPECT_FALSE(absent.received_chunks.has_value());
}

TEST(WireRecords, AMalformedPartFailsTheWholeReply)
{
    // Null, object and array elements fail a chunk list, unlike the skipped scalars above. Chunk
    // list errors name only the field, while errors inside object lists carry the element index
    // too.
    const struct {
        QString failure;
        QString expected;
    } cases[] = {
        {failureOf<InboxSession>(R"({"missing_chunks":[1,null]})"), "无法解析的数组元素@missing_chunks"},
        {failureOf<InboxSession>(R"({"missing_chunks":[1,{}]})"), "无法解析的数组元素@missing_chunks"},
        {failureOf<InboxSession>(R"({"received_chunks":[[1]]})"), "无法解析的数组元素@received_chunks"},
        {failureOf<InboxSession>(R"({"missing_chunks":5})"), "expected array, found number@missing_chunks"},
        {failureOf<InboxSession>(R"({"events":[{"ts":"1","code":"c","message":"m"}]})"),
         "expected integer, found string@events[0].ts"},
        {failureOf<NodeSessionLog>(R"({"events":[{"ts":1,"code":"c"}]})"), "missing@events[0].message"},
        {failureOf<NodeCapabilities>(R"({"transports":[{"name":"quic","endpoint":"https://n"}]})"),
         "missing@transports[0].priority"},
        {failureOf<NodeCapabilities>(R"({"ok":"true"})"), "expected boolean, found string@ok"},
        {failureOf<ChunkPutResponse>(R"({"index":1.5})"), "expected integer, found 1.5@index"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure, c.expected);
}

TEST(WireRecords, CapabilitiesReadTheirTransportsAndLimits)
{
    EXPECT_FALSE(json::decodeDocument<NodeCapabilities>("{}").transports.has_value());

    const auto c = json::decodeDocument<NodeCapabilities>(R"({
        "ok": true, "protocol_version": 2, "node_id": "n1", "tls_fingerprint_sha256": "AB",
        "transports": [
            {"name": "quic", "priority": 1, "endpoint": "https://n:8443", "features": ["h3"], "max_parallel": 8},
            {"name": "sftp", "priority": 0, "endpoint": "sftp://u@n:2222", "staging_dir": "/in"}
        ],
        "limits": {"min_chunk_bytes": 1048576, "max_chunk_bytes": 67108864, "max_parallel": 16, "session_ttl_sec": 86400}
    })");
    ASSERT_TRUE(c.transports);
    ASSERT_EQ(c.transports->size(), 2);
    // The transports keep the order of the reply: priority 1 stays ahead of priority 0. The two
    // fields this transport lacks are unset.
    EXPECT_EQ(c.transports->at(0),
              (NodeTransport{"quic", 1, "https://n:8443", QList<QString>{"h3"}, 8, std::nullopt, std::nullopt}));
    EXPECT_EQ(c.transports->at(1).staging_dir, "/in");
    EXPECT_EQ(c.limits, (NodeLimits{1048576, 67108864, 16, 86400}));

    const auto s = json::decodeDocument<InboxSession>(
        R"({"transport":{"name":"http2","chunk_path":"/c/{index}"},"events":[{"ts":5,"code":"queued","message":"排队"}]})");
    EXPECT_EQ(s.transport->chunk_path, "/c/{index}");
    // The second member is unset because this event leaves it out.
    EXPECT_EQ(s.events->front(), (NodeSessionEvent{5, std::nullopt, "queued", "排队"}));
}
