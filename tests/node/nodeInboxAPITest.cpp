/*
 * Exercises NodeInboxAPI end to end, mostly against a simulated node on a local TLS server. A test
 * usually scripts a reply or lets the simulator answer, makes one client call, then checks three
 * sides of it: the value or error returned, the requests the server recorded, and the client's
 * debug records. Failures go through nodeError() for plain calls and through events() for the
 * event stream, which turns the asynchronous generator into a blocking call. The certificate pin
 * is state that outlives a call, so in the pinning tests the order of calls is part of what is
 * tested.
 */
#include "node/nodeInboxAPI.h"
#include "base/cancelToken.h"
#include "base/transportError.h"
#include "node/nodeTransportError.h"
#include "nodePeerFixture.h"
#include "rawServer.h"
#include "support/nodeRequests.h"
#include "support/testData.h"

#include <gtest/gtest.h>

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <random>
#include <thread>

using namespace quillmer;
using namespace std::chrono_literals;
using quillmer::peer::PeerReply;
using quillmer::test::NodePeerFixture;

using quillmer::test::chunkRequest;
using quillmer::test::randomBytes;
using quillmer::test::sessionRequest;

namespace {

template <class F>
NodeInboxError nodeError(F&& call)
{
    try {
        call();
    } catch (const NodeInboxError& e) {
        return e;
    }
    ADD_FAILURE() << "no NodeInboxError";
    return NodeInboxError::message(QStringLiteral("<none>"));
}

// Keeps the states seen before a failure together with the failure, so a test can tell a stream
// that broke midway from one that never delivered anything. A null `error` means the stream ended
// normally or was stopped by the reader.
struct StreamOutcome {
    QStringList states;
    std::exception_ptr error;
};

// The coroutine takes `api` and `id` by value so that its frame owns them across suspensions.
// `cancel` is only a pointer, so the token must outlive the read.
QCoro::Task<StreamOutcome> readEvents(std::shared_ptr<NodeInboxAPI> api, QString id, int stopAfter,
                                      const CancelToken* cancel)
{
    StreamOutcome outcome;
    try {
        auto stream = api->events(id, cancel);
        QCORO_FOREACH(const InboxSession& snapshot, stream)
        {
            // A snapshot without a state still adds an entry, shown as "-", so the list counts
            // every event.
            outcome.states << snapshot.state.value_or(QStringLiteral("-"));
            // The size is at least 1 here, so the default of -1 never matches and the stream is
            // read to its end. With 1, the loop stops after the first snapshot, and leaving the
            // block destroys the generator.
            if (outcome.states.size() == stopAfter)
                break;
        }
    } catch (...) {
        // Caught out here rather than around each event, so the states already collected are
        // returned along with the error.
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Blocks until the coroutine finishes, which is why callers may pass the address of a token on
// their own stack.
StreamOutcome events(const std::shared_ptr<NodeInboxAPI>& api, const QString& id, int stopAfter = -1,
                     const CancelToken* cancel = nullptr)
{
    return QCoro::waitFor(readEvents(api, id, stopAfter, cancel));
}

} // namespace

TEST(NodeInboxAPI, CreationTrimsTheBase)
{
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {" \thttps://n.example:8443// \t", "https://n.example:8443"},
        {"//https://n", "https://n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto api = NodeInboxAPI::create(c.given);
        ASSERT_TRUE(api) << c.given.toStdString();
        EXPECT_EQ(api->baseURLString(), c.stored);
    }
    EXPECT_FALSE(NodeInboxAPI::create(QStringLiteral("https://bad host")));
}

// A whole upload against the simulator: capabilities pin the served certificate, chunks go in
// parallel, a chunk the node lost is reported missing and sent again, completion reassembles the
// file, the stages arrive through snapshots, the event stream and the log.
TEST(NodeInboxAPI, CarriesAWholeSession)
{
    NodePeerFixture f;
    const qint64 chunk = 256 * 1024;
    // 3 * 262144 + 1234 = 787666 bytes, which makes three full chunks and a last one of 1234
    // bytes. The odd tail checks that the count is rounded up to 4.
    const QByteArray file = randomBytes(3 * chunk + 1234);
    const QString source = f.dir.write(QStringLiteral("source.bin"), file);
    // sha256sum prints 64 hex digits followed by the file name, so left(64) keeps only the digest.
    // Using an outside tool means the expected hash does not come from the code under test.
    const QString hash = QString::fromLatin1(test::shell(QStringLiteral("sha256sum '%1'").arg(source)).left(64));

    const NodeCapabilities caps = f.api->capabilities(8);
    EXPECT_EQ(caps.node_id, "testpeer-node");
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), f.fingerprintByOpenSsl());

    // Armed before the senders start. The PUT of chunk 1 is still answered with its index like the
    // others, so the loss shows only when the session is read again.
    f.node->loseChunkOnce(1);
    NodeInboxAPI::NewSession request = sessionRequest(hash, file.size(), QStringLiteral("Show 01.mp4"));
    request.chunkSize = chunk;
    request.parallel = 3;
    const InboxSession created = f.api->createSession(request);
    ASSERT_TRUE(created.session_id);
    const QString id = *created.session_id;
    EXPECT_EQ(created.chunk_count, 4);
    EXPECT_EQ(created.missing_chunks->values, (QList<qint64>{0, 1, 2, 3}));

    std::vector<std::thread> senders;
    for (qint64 i = 0; i < 4; ++i) {
        // `i` is copied because the loop goes on changing it while the threads run. Everything
        // else is captured by reference, so the threads must be joined before these locals go
        // away.
        senders.emplace_back([&, i] {
            // For i = 3, mid() asks for 262144 bytes but returns the 1234 that remain, so the last
            // chunk needs no special case.
            NodeInboxAPI::ChunkUpload put = chunkRequest(id, i, file.mid(i * chunk, chunk));
            put.sha256 = peer::NodeInboxPeer::sha256Hex(put.data);
            put.transportName = QStringLiteral("http2");
            const auto reply = f.api->putChunk(put);
            EXPECT_EQ(reply.index, i);
        });
    }
    for (auto& t : senders)
        t.join();

    EXPECT_EQ(f.api->sessionSnapshot(id).missing_chunks->values, (QList<qint64>{1}));
    // Asking again for the same content resumes the open session.
    const InboxSession resumed = f.api->createSession(request);
    EXPECT_EQ(resumed.session_id, id);
    EXPECT_EQ(resumed.missing_chunks->values, (QList<qint64>{1}));
    // Completing too early fails without harming the session: the same id accepts the resent chunk
    // and completes below. The attempt still leaves a debug record, which is why the completion
    // request appears twice in the expected names.
    EXPECT_EQ(nodeError([&] { f.api->complete(id); }).kind(), NodeInboxError::Kind::missingChunks);
    NodeInboxAPI::ChunkUpload lost = chunkRequest(id, 1, file.mid(chunk, chunk));
    lost.sha256 = peer::NodeInboxPeer::sha256Hex(lost.data);
    f.api->putChunk(lost);

    const InboxSession completed = f.api->complete(id);
    EXPECT_EQ(completed.state, "verifying");
    EXPECT_EQ(completed.stage, "hash_verified");
    // The stored file is hashed again from disk, which proves that chunks sent in parallel, one of
    // them twice, were put back in the right order.
    EXPECT_EQ(test::shell(QStringLiteral("sha256sum < '%1'").arg(f.node->storedFilePath(hash))).left(64),
              hash.toLatin1());

    EXPECT_EQ(f.api->sessionSnapshot(id).stage, "transcoding");
    const StreamOutcome stream = events(f.api, id);
    EXPECT_FALSE(stream.error);
    // No stop count was given, so the stream ended by itself after "complete". States may repeat,
    // since one entry is kept per event and not per change.
    EXPECT_EQ(stream.states, (QStringList{"finalizing", "finalizing", "complete"}));

    const NodeSessionLog log = f.api->sessionLog(id);
    QStringList codes;
    for (const auto& e : *log.events)
        codes << e.code;
    EXPECT_EQ(codes, (QStringList{"session_created", "hash_verified", "transcoding", "publishing", "complete"}));

    QStringList names;
    for (const auto& r : f.debugRecords())
        names << r.name;
    // Neither the five successful chunk uploads nor the event stream appears here. The remaining
    // calls are listed in the order they were made, including the refused completion.
    EXPECT_EQ(
        names,
        (QStringList{"GET /v1/mac-inbox/capabilities", "POST /v1/mac-inbox/sessions", "GET /sessions/" + id,
                     "POST /v1/mac-inbox/sessions", "POST /sessions/" + id + "/complete",
                     "POST /sessions/" + id + "/complete", "GET /sessions/" + id, "GET /sessions/" + id + "/log"}));
    // The first record says pin=tofu although this exchange ends with a pin set, because the
    // record describes the client as it was when the request went out.
    EXPECT_EQ(f.debugRecords().front().params,
              QStringLiteral("base=") + f.server.baseUrl() + QStringLiteral(" transport=control pin=tofu via=nw"));
    EXPECT_TRUE(f.debugRecords()[1].params.endsWith(QStringLiteral("category=(ticket) chunk_size=262144")));

    f.api->deleteSession(id);
    EXPECT_FALSE(f.node->sessionIds().contains(id));
    EXPECT_NO_THROW(f.api->deleteSession(id)) << "a session the node no longer knows counts as deleted";
}

// Checks what goes out on the wire rather than what comes back: the JSON body of a new session,
// and the path and headers of chunk requests built from an endpoint, a path template or neither.
TEST(NodeInboxAPI, SendsTheSessionBodyAndChunkAddresses)
{
    NodePeerFixture f;
    const QString hash = peer::NodeInboxPeer::sha256Hex("x");
    // Parses the newest request the server received, so it must be called after the client call it
    // checks and before the next one.
    const auto body = [&] { return QJsonDocument::fromJson(f.server.requests().last().body).object(); };

    NodeInboxAPI::NewSession plain = sessionRequest(hash, 1, QStringLiteral("Show 01.mp4"));
    plain.parallel = 2;
    f.api->createSession(plain);
    QJsonObject sent = body();
    // With no meta given, the client fills in a source and takes the title from the file name.
    // Fields left unset, such as the chunk size and the category, are absent from the body rather
    // than sent as null.
    EXPECT_EQ(sent.value(u"meta").toObject(), (QJsonObject{{"source", "mac_sync"}, {"title", "Show 01"}}));
    EXPECT_FALSE(sent.contains(u"chunk_size"));
    EXPECT_FALSE(sent.contains(u"category"));

    NodeInboxAPI::NewSession forced = sessionRequest(hash, 1, QStringLiteral("a.b.mp4"));
    forced.parallel = 2;
    forced.force = true;
    forced.category = QStringLiteral("duanshipin");
    // A caller's meta is merged, not replaced: "source" survives, but "title" is overwritten with
    // "a.b", taken from "a.b.mp4" by dropping only the last extension. The category goes both into
    // meta and to the top level.
    forced.meta = {{"source", "x"}, {"title", "old"}};
    f.api->createSession(forced);
    sent = body();
    EXPECT_EQ(sent.value(u"meta").toObject(),
              (QJsonObject{{"source", "x"}, {"title", "a.b"}, {"category", "duanshipin"}}));
    EXPECT_EQ(sent.value(u"category"), "duanshipin");
    EXPECT_EQ(sent.value(u"force"), true);

    // Only the last component's extension goes; a blank stem leaves the whole name.
    const struct {
        QString fileName;
        QString title;
    } titles[] = {
        {" .mp4", " .mp4"},
        {"season 1/ep 02.mp4", "season 1/ep 02"},
        {"v1.0/clip", "v1.0/clip"},
    };
    for (const auto& t : titles) {
        // The one request object is reused with only the name changed, so a difference in the
        // title can come from nothing else.
        plain.fileName = t.fileName;
        f.api->createSession(plain);
        EXPECT_EQ(body().value(u"meta").toObject().value(u"title"), t.title) << t.fileName.toStdString();
    }

    // Chunk addresses: the endpoint loses its outer slashes, "{index}" is filled in everywhere.
    f.server.script("PUT", "/v1/mac-inbox/sessions/s1/chunks/7", PeerReply::json(200, {{"ok", true}}));
    NodeInboxAPI::ChunkUpload toEndpoint = chunkRequest(QStringLiteral("s1"), 7, "abc");
    // The trailing slash would give "//v1/..." if it were joined as it stands; the target checked
    // below has a single slash.
    toEndpoint.endpoint = f.server.baseUrl() + QStringLiteral("/");
    toEndpoint.transportName = QStringLiteral("QUIC");
    f.api->putChunk(toEndpoint);
    EXPECT_EQ(f.server.requests().last().target, "/v1/mac-inbox/sessions/s1/chunks/7");
    // No hash was set on this upload, so the header is left out altogether rather than sent empty.
    // The templated upload below sets one and it arrives unchanged.
    EXPECT_FALSE(f.server.requests().last().header("x-chunk-sha256"));
    f.server.script("PUT", "/c/3/3", PeerReply::json(200, {{"ok", true}}));
    NodeInboxAPI::ChunkUpload templated = chunkRequest(QStringLiteral("s1"), 3, "abc");
    templated.sha256 = QStringLiteral("ab12");
    templated.chunkPathTemplate = QStringLiteral("/c/{index}/{index}");
    f.api->putChunk(templated);
    EXPECT_EQ(f.server.requests().last().header("x-chunk-sha256"), QByteArray("ab12"));
    EXPECT_EQ(f.server.requests().last().header("authorization"), QByteArray("Bearer t-1"));

    // Percent-escapes in an id stay escapes on the wire.
    f.server.script("GET", "/v1/mac-inbox/sessions/a%20b%3Fc", PeerReply::json(200, {{"state", "x"}}));
    // An id that is already escaped is not escaped a second time, as "%20" would otherwise become
    // "%2520". The raw space in the next call is not repaired either: it is reported as a bad URL.
    EXPECT_EQ(f.api->sessionSnapshot(QStringLiteral("a%20b%3Fc")).state, "x");
    EXPECT_EQ(nodeError([&] { f.api->sessionSnapshot(QStringLiteral("a b")); }).kind(), NodeInboxError::Kind::badURL);
}

// Separates operations that need only a status from those that need the body. Uploading a cover
// and deleting a session succeed on a truncated 200, while a chunk upload and a capabilities read
// must decode the answer and therefore fail.
TEST(NodeInboxAPI, AnAnswerCutShortCountsByItsStatusUnlessItsBodyIsRead)
{
    NodePeerFixture f;
    // The head promises 50 bytes and the connection closes after the 5 of {"ok", which are the two
    // numbers in the error text below.
    const PeerReply cut = PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"ok\"");
    const QByteArray coverPath = "/v1/mac-inbox/materials/" + QByteArray(64, 'a') + "/cover";

    // The node stored the cover (or dropped the session) and said so before the line was cut.
    f.server.script("PUT", coverPath, cut);
    EXPECT_NO_THROW(f.api->uploadCover(QString(64, u'a'), "img", QStringLiteral("c.jpg")));
    f.server.script("DELETE", "/v1/mac-inbox/sessions/s", cut);
    EXPECT_NO_THROW(f.api->deleteSession(QStringLiteral("s")));
    // An error status is still an error.
    f.server.script("PUT", coverPath, PeerReply::rawBytes("HTTP/1.1 500 Oops\r\nContent-Length: 50\r\n\r\n{"));
    // The one byte of body holds no readable error word, so the message falls back to the text for
    // this operation.
    EXPECT_EQ(nodeError([&] { f.api->uploadCover(QString(64, u'a'), "img", QStringLiteral("c.jpg")); }).description(),
              "节点 HTTP 500: 封面上传失败");

    // Operations that decode the answer cannot use half of it.
    const QString cutText = QStringLiteral("HTTP 解析失败：正文不完整：声明 50 字节，只收到 5 字节");
    f.server.script("PUT", "/v1/mac-inbox/sessions/s/chunks/1", cut);
    EXPECT_EQ(nodeError([&] { f.api->putChunk(chunkRequest(QStringLiteral("s"), 1, "d")); }).description(), cutText);
    f.server.script("GET", "/v1/mac-inbox/capabilities", cut);
    EXPECT_EQ(nodeError([&] { f.api->capabilities(8); }).description(), cutText);
}

// Runs a table of scripted replies and compares the exact text shown for each, because the wording
// depends on the status, the body and the operation together. The checks after the table depend on
// it having run: they look at the pin and the debug records its rows left behind.
TEST(NodeInboxAPI, AppliesTheReplyRules)
{
    NodePeerFixture f;
    const QByteArray snap = "/v1/mac-inbox/sessions/s";
    const QByteArray chunk = "/v1/mac-inbox/sessions/s/chunks/7";
    const auto snapshot = [&] { f.api->sessionSnapshot(QStringLiteral("s")); };
    const auto put = [&] { f.api->putChunk(chunkRequest(QStringLiteral("s"), 7, "data")); };
    const auto remove = [&] { f.api->deleteSession(QStringLiteral("s")); };
    const auto cover = [&] { f.api->uploadCover(QString(64, u'a'), "img", QStringLiteral("c.jpg")); };
    const auto caps = [&] { f.api->capabilities(8); };
    const auto complete = [&] { f.api->complete(QStringLiteral("s")); };

    // The rows fix an order of precedence. On a session read, 429 wins over whatever the body
    // says; otherwise "message" is preferred to "error", and an empty body gives the operation's
    // own fallback text. Operations differ on purpose: a 429 means "busy" for chunks and covers
    // but is reported as a plain HTTP error for deletion and capabilities.
    const struct {
        const char* name;
        QByteArray method;
        QByteArray path;
        PeerReply reply;
        // Type-erased so that one table can hold lambdas of different types. They capture the
        // fixture by reference and run only inside the loop below.
        std::function<void()> call;
        QString description;
    } cases[] = {
        {"429 on a session read", "GET", snap, PeerReply::json(429, {{"error", "missing_chunks"}}), snapshot,
         "节点繁忙（429）"},
        {"409 missing chunks on completion", "POST", snap + "/complete",
         PeerReply::json(409, {{"error", "missing_chunks"}}), complete, "存在缺失分片"},
        {"error word", "GET", snap, PeerReply::json(500, {{"error", "x"}}), snapshot, "节点 HTTP 500: x"},
        {"message before error word", "GET", snap, PeerReply::json(503, {{"error", "x"}, {"message", "维护中"}}),
         snapshot, "节点 HTTP 503: 维护中"},
        {"empty body", "GET", snap, PeerReply::text(500, "text/plain", ""), snapshot, "节点 HTTP 500: 请求失败"},
        {"chunk 429", "PUT", chunk, PeerReply::json(429, {}), put, "节点繁忙（429）"},
        {"chunk 413", "PUT", chunk, PeerReply::text(413, "text/html", "<html>"), put, "节点 HTTP 413: 分片上传失败"},
        {"chunk missing_chunks is no special case", "PUT", chunk, PeerReply::json(409, {{"error", "missing_chunks"}}),
         put, "节点 HTTP 409: missing_chunks"},
        {"delete 429", "DELETE", snap, PeerReply::json(429, {}), remove, "节点 HTTP 429: 删除会话失败"},
        {"cover 429", "PUT", "/v1/mac-inbox/materials/" + QByteArray(64, 'a') + "/cover", PeerReply::json(429, {}),
         cover, "节点繁忙（429）"},
        {"cover 500", "PUT", "/v1/mac-inbox/materials/" + QByteArray(64, 'a') + "/cover", PeerReply::json(500, {}),
         cover, "节点 HTTP 500: 封面上传失败"},
        {"capabilities 429", "GET", "/v1/mac-inbox/capabilities", PeerReply::json(429, {}), caps,
         "节点 HTTP 429: capabilities 获取失败"},
        {"capabilities ok false", "GET", "/v1/mac-inbox/capabilities",
         PeerReply::json(200, {{"ok", false}, {"tls_fingerprint_sha256", QString(64, u'f')}}), caps,
         "capabilities 返回 ok=false"},
        {"chunked and interim answers", "GET", snap,
         PeerReply::rawBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "4\r\n{\"st\r\nE\r\nate\":\"chunky\"}\r\n0\r\n\r\n"),
         [&] {
             // The interim 100 answer must be skipped, and the body joined from two chunks: 4
             // bytes, then hex E = 14 bytes, which give {"state":"chunky"}.
             EXPECT_EQ(f.api->sessionSnapshot(QStringLiteral("s")).state, "chunky");
             // This read succeeds, but the loop expects each row to throw, so the row throws its
             // own error with the text its description asks for.
             throw NodeInboxError::message("ok");
         },
         "ok"},
        {"closed mid-body", "GET", snap, PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"state\""),
         snapshot, "HTTP 解析失败：正文不完整：声明 50 字节，只收到 8 字节"},
        {"garbage status line", "GET", snap, PeerReply::rawBytes("HTTP/1.1 OK fine\r\n\r\n"), snapshot,
         "HTTP 解析失败：状态行：HTTP/1.1 OK fine"},
        {"missing_chunks with strings and nulls", "GET", snap,
         PeerReply::json(200, {{"missing_chunks", QJsonArray{1, "2", QJsonValue()}}}), snapshot,
         "节点响应解析失败（数据格式错误：无法解析的数组元素（missing_chunks））：{\"missing_chunks\":[1,\"2\",null]}"},
        // The excerpt is shown and may be logged: a ticket or token in it is masked.
        {"unreadable answer with a ticket", "GET", snap,
         PeerReply::json(200, {{"missing_chunks", "x"}, {"ticket", "tkt-5ecret"}, {"token", "tok-5ecret"}}), snapshot,
         "节点响应解析失败（数据格式错误：expected array, found "
         "string（missing_chunks））：{\"missing_chunks\":\"x\",\"ticket\":\"***\","
         "\"token\":\"***\"}"},
    };
    for (const auto& c : cases) {
        f.server.script(c.method, c.path, c.reply);
        EXPECT_EQ(nodeError(c.call).description(), c.description) << c.name;
        // Cleared after each row, since many rows share a path and a reply left over from one
        // would answer the next.
        f.server.clearScripts();
    }

    // A refused capabilities reply does not pin what it announces; the first exchange pinned the
    // certificate it saw.
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), f.server.identity().sha256Fingerprint());

    // Only a chunk PUT that failed with something other than 429 leaves a record behind.
    QStringList chunkRecords;
    // Three rows fail a chunk upload with an HTTP status, 429, 413 and 409, and only the last two
    // leave records. These are identical because the status is not part of them: 4 is the length
    // of "data", and the dash stands where no hash was given.
    for (const auto& r : f.debugRecords()) {
        if (r.name.startsWith(u"PUT chunk/"))
            chunkRecords << r.name + u' ' + r.params;
    }
    EXPECT_EQ(
        chunkRecords,
        (QStringList{
            QStringLiteral("PUT chunk/7 session_id=s index=7 body_bytes=4 sha256=— endpoint=") + f.server.baseUrl(),
            QStringLiteral("PUT chunk/7 session_id=s index=7 body_bytes=4 sha256=— endpoint=") + f.server.baseUrl()}));

    // A reply that is not JSON at all: the first 240 bytes, or "<binary>" when they are not UTF-8.
    f.server.script("GET", snap, PeerReply::text(200, "text/plain", QByteArray(300, 'z')));
    const QString text = nodeError(snapshot).description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("节点响应解析失败（")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("）：") + QString(240, u'z')));
    // 239 letters and the three UTF-8 bytes of the last character make 242 bytes. Cutting at 240
    // keeps only the first byte of that character, so the excerpt is no longer valid UTF-8
    // although the whole reply was.
    f.server.script("GET", snap, PeerReply::text(200, "text/plain", QByteArray(239, 'z') + "中"));
    EXPECT_TRUE(nodeError(snapshot).description().endsWith(QStringLiteral("）：<binary>")));
}

// The caller may pass the hash in upper case, but the address, the stored entry and the debug
// record all use lower case. The file name holds a space and non-ASCII characters, and must reach
// the node unchanged.
TEST(NodeInboxAPI, UploadsACoverUnderTheLowerCasedHash)
{
    NodePeerFixture f;
    const QString hash = QString(peer::NodeInboxPeer::sha256Hex("video")).toUpper();
    f.api->uploadCover(hash, "jpeg bytes", QStringLiteral("封面 01.jpg"));
    const auto stored = f.node->cover(hash.toLower());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, "jpeg bytes");
    EXPECT_EQ(stored->second, QStringLiteral("封面 01.jpg"));
    const NodeRequestDebug record = f.debugRecords().last();
    EXPECT_EQ(record.name, QStringLiteral("PUT /materials/") + hash.toLower().left(12) + QStringLiteral("…/cover"));
    // The record shortens the hash twice, to 12 digits in the name and 16 in the parameters. The
    // size of 10 is the length of "jpeg bytes".
    EXPECT_EQ(record.params,
              QStringLiteral("hash=") + hash.toLower().left(16) + QStringLiteral("… file=封面 01.jpg bytes=10"));

    // A file name that would split the request head is refused before anything is sent.
    const qsizetype before = f.server.requests().size();
    const QString description = nodeError([&] {
                                    f.api->uploadCover(hash, "x", QStringLiteral("a.jpg\r\nX-Admin: yes"));
                                }).description();
    EXPECT_TRUE(description.startsWith(QStringLiteral("请求头含有换行"))) << description.toStdString();
    EXPECT_EQ(f.server.requests().size(), before);
}

// When the node already holds content with this hash and size, creating the session is the whole
// upload: the reply is already complete and no chunk is sent. The 13 is the byte length of
// "already there".
TEST(NodeInboxAPI, InstantUploadForAHeldFile)
{
    NodePeerFixture f;
    f.node->holdFile("already there");
    const InboxSession s = f.api->createSession(
        sessionRequest(peer::NodeInboxPeer::sha256Hex("already there"), 13, QStringLiteral("a.mp4")));
    EXPECT_EQ(s.result, "already_present");
    EXPECT_EQ(s.state, "complete");
}

TEST(NodeInboxAPI, LearnsAPinOnFirstUseAndHoldsToIt)
{
    NodePeerFixture f;
    // With no fingerprint announced, the pin checked below can only have come from the certificate
    // seen in the handshake.
    f.node->setAnnounceFingerprint(false);
    f.server.script("GET", "/v1/mac-inbox/sessions/s", PeerReply::json(200, {}), -1);
    f.api->sessionSnapshot(QStringLiteral("s"));
    const QString learned = f.fingerprintByOpenSsl();
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), learned);

    // Another certificate is refused in the handshake, and the pin stays; only the capabilities
    // read asks once more over TLS and, as nothing is announced, trusts the new one on first use.
    const peer::TlsIdentity rotated = peer::TlsIdentity::generate();
    f.server.setIdentity(rotated);
    const QString refused = nodeError([&] { f.api->sessionSnapshot(QStringLiteral("s")); }).description();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("连接失败：TLS 握手被拒绝"))) << refused.toStdString();
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), learned);
    // This is the same client that has just refused the certificate. Only capabilities() may
    // replace the pin; the snapshot read above fails and leaves it alone.
    f.api->capabilities(8);
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), rotated.sha256Fingerprint());

    // A fingerprint announced over TLS in upper case is pinned in lower case; the next record
    // shows it.
    const auto fresh = NodeInboxAPI::create(f.server.baseUrl());
    QStringList params;
    fresh->setOnRequestDebug([&](const NodeRequestDebug& r) { params << r.params; });
    // Six letters and 58 zeros make the 64 hex digits of a SHA-256 fingerprint. It does not match
    // the served certificate, which the second fetch relies on.
    const QString announced = QStringLiteral("ABCDEF") + QString(58, u'0');
    // Scripted for two reads, although the second should be refused before the script is needed.
    f.server.script("GET", "/v1/mac-inbox/capabilities", PeerReply::json(200, {{"tls_fingerprint_sha256", announced}}),
                    2);
    fresh->fetchCapabilities(f.server.baseUrl(), QStringLiteral("http2"), 8);
    EXPECT_EQ(fresh->pinDelegate().pinnedFingerprintHex(), announced.toLower());
    // The first fetch pinned a fingerprint the server cannot present, so this one throws. Its
    // debug record is still made, and shows the new pin by its first 12 digits, the base without
    // the extra slashes, and "control" for the transport that was not named.
    EXPECT_THROW(fresh->fetchCapabilities(f.server.baseUrl() + QStringLiteral("//"), std::nullopt, 8), NodeInboxError);
    EXPECT_EQ(
        params,
        (QStringList{QStringLiteral("base=") + f.server.baseUrl() + QStringLiteral(" transport=http2 pin=tofu via=nw"),
                     QStringLiteral("base=") + f.server.baseUrl()
                         + QStringLiteral(" transport=control pin=abcdef000000 via=nw")}));
}

namespace {

// A plain-HTTP node that answers every request at once: capabilities that announce a
// fingerprint, and a final event for the event stream.
test::RawServer plainNode()
{
    return test::RawServer([](int fd, const QByteArray& request) {
        // The raw request text is enough to choose the reply. In the other branch the raw literal
        // stops just inside the opening quote of the value, so the 64 letters and the closing
        // quote and brace complete the JSON.
        const QByteArray body = request.contains("/events")
            ? QByteArray("data: {\"state\":\"complete\"}\n")
            : QByteArray(R"({"ok":true,"tls_fingerprint_sha256":")") + QByteArray(64, 'c') + "\"}";
        test::RawServer::write(
            fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
}

} // namespace

// While a client holds a pin, nothing reaches its node except over TLS that presents the pinned
// leaf: no carrier sends a byte to a plain base, and an answer in clear text never sets or
// replaces the pin.
TEST(NodeInboxAPI, WhileAPinIsSetNothingGoesOutInClear)
{
    const test::RawServer plain = plainNode();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(plain.port());
    const QString pin = QStringLiteral("ab").repeated(32);
    const auto api = NodeInboxAPI::create(base);
    api->setTicket(QStringLiteral("t-secret"));
    // Set by hand before the first request, so no call in this part runs unpinned. "ab" repeated
    // 32 times gives the 64 digits of a fingerprint.
    api->pinDelegate().setPinnedFingerprintHex(pin);

    using Kind = NodeInboxError::Kind;
    const QString http2 = QStringLiteral("http2");
    const QString quic = QStringLiteral("quic");
    // Each way of sending is tried in turn: the capabilities read that may renew a pin, a direct
    // fetch with and without a named transport, chunks over both transports, a session read and
    // the event stream. One path that skipped the pin check would be enough to leak the ticket.
    EXPECT_EQ(nodeError([&] { api->capabilities(3); }).kind(), Kind::pinMismatch);
    EXPECT_EQ(nodeError([&] { api->fetchCapabilities(base, std::nullopt, 3); }).kind(), Kind::pinMismatch);
    EXPECT_EQ(nodeError([&] { api->fetchCapabilities(base, quic, 3); }).kind(), Kind::pinMismatch);
    NodeInboxAPI::ChunkUpload put = chunkRequest(QStringLiteral("s"), 0, "chunk");
    put.endpoint = base;
    put.transportName = quic;
    EXPECT_EQ(nodeError([&] { api->putChunk(put); }).kind(), Kind::pinMismatch);
    put.transportName = http2;
    EXPECT_EQ(nodeError([&] { api->putChunk(put); }).kind(), Kind::pinMismatch);
    EXPECT_EQ(nodeError([&] { api->sessionSnapshot(QStringLiteral("s")); }).description(), "节点证书指纹校验失败");
    // The stream reports the refusal as a NodeTransportError, whereas the calls above report it as
    // a NodeInboxError, so nodeError() cannot be used here.
    const StreamOutcome stream = events(api, QStringLiteral("s"));
    EXPECT_TRUE(stream.states.isEmpty());
    try {
        std::rethrow_exception(stream.error);
    } catch (const NodeTransportError& e) {
        EXPECT_EQ(e.kind(), NodeTransportError::Kind::refusedByPin);
    } catch (...) {
        ADD_FAILURE() << "the event stream was not refused by the pin";
    }
    EXPECT_EQ(api->pinDelegate().pinnedFingerprintHex(), pin);
    // An entry in this list is tolerated as long as it is empty: a connection may have been
    // opened, but no byte may have been written to it.
    for (const QByteArray& received : plain.requests())
        EXPECT_TRUE(received.isEmpty()) << received.constData();

    // Without a pin the same node is used over plain HTTP, and what it announces pins nothing.
    api->pinDelegate().setPinnedFingerprintHex(std::nullopt);
    EXPECT_EQ(api->capabilities(3).tls_fingerprint_sha256, QString(64, u'c'));
    EXPECT_EQ(api->fetchCapabilities(base, quic, 3).tls_fingerprint_sha256, QString(64, u'c'));
    EXPECT_EQ(events(api, QStringLiteral("s")).states, (QStringList{"complete"}));
    // Both capabilities reads announced a fingerprint, yet the pin is still empty, because neither
    // answer came over TLS.
    EXPECT_FALSE(api->pinDelegate().pinnedFingerprintHex());
}

// A node whose certificate no longer matches the pin gets no request on any path but the one
// capabilities read over TLS that may pin its new certificate.
TEST(NodeInboxAPI, ASwappedCertificateGetsNoRequestOnAnyPath)
{
    NodePeerFixture f;
    f.api->capabilities(8);
    const std::optional<QString> pin = f.api->pinDelegate().pinnedFingerprintHex();
    ASSERT_TRUE(pin);
    // The flag starts out false for a new pin, turns true once a certificate is refused, and goes
    // back to false when capabilities() pins the new one. The checks below follow it through all
    // three.
    EXPECT_FALSE(f.api->pinDelegate().refusedSincePinned());
    const peer::TlsIdentity rotated = peer::TlsIdentity::generate();
    f.server.setIdentity(rotated);
    const qsizetype before = f.server.requests().size();

    const QString base = f.server.baseUrl();
    const QString quic = QStringLiteral("quic");
    // A direct fetch does not have the second chance that capabilities() has, so it fails in the
    // handshake and cannot change the pin.
    EXPECT_TRUE(nodeError([&] { f.api->fetchCapabilities(base, std::nullopt, 8); })
                    .description()
                    .startsWith(QStringLiteral("连接失败：TLS 握手被拒绝")));
    EXPECT_EQ(nodeError([&] { f.api->fetchCapabilities(base, quic, 8); }).kind(), NodeInboxError::Kind::pinMismatch);
    NodeInboxAPI::ChunkUpload put = chunkRequest(QStringLiteral("s"), 0, "chunk");
    put.endpoint = base;
    put.transportName = quic;
    EXPECT_EQ(nodeError([&] { f.api->putChunk(put); }).kind(), NodeInboxError::Kind::pinMismatch);
    EXPECT_THROW(f.api->createSession(sessionRequest(QStringLiteral("h"), 1, QStringLiteral("a.mp4"))), NodeInboxError);
    EXPECT_TRUE(events(f.api, QStringLiteral("s")).error);
    // Every attempt above reached the server's address, but none got as far as writing a request,
    // so the count has not moved.
    EXPECT_EQ(f.server.requests().size(), before);
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), pin);
    EXPECT_TRUE(f.api->pinDelegate().refusedSincePinned());

    // An answer over TLS announcing another certificate than the one presented pins nothing; one
    // announcing the presented one pins it.
    f.server.script("GET", "/v1/mac-inbox/capabilities",
                    PeerReply::json(200, {{"ok", true}, {"tls_fingerprint_sha256", QString(64, u'e')}}), 1);
    EXPECT_EQ(nodeError([&] { f.api->capabilities(8); }).kind(), NodeInboxError::Kind::pinMismatch);
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), pin);
    EXPECT_TRUE(f.api->pinDelegate().refusedSincePinned());
    // The scripted reply was good for one read, so this one is answered by the simulator, which
    // announces the certificate it really presents. Announced and presented now agree, and the pin
    // moves.
    f.api->capabilities(8);
    EXPECT_EQ(f.api->pinDelegate().pinnedFingerprintHex(), rotated.sha256Fingerprint());
    EXPECT_FALSE(f.api->pinDelegate().refusedSincePinned());
    const QList<peer::PeerRequest> requests = f.server.requests();
    // Exactly two requests are new, one for each capabilities() call. The loop checks that both
    // came over TLS and asked for nothing else, so no session data or chunk reached the node
    // before its new certificate was pinned.
    ASSERT_EQ(requests.size(), before + 2);
    for (qsizetype i = before; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].tls);
        EXPECT_EQ(requests[i].path, "/v1/mac-inbox/capabilities");
    }
}

// Checks when an injected carrier is used and what happens to the same transport name when there
// is none. The carrier notes each URL and answers without any network, so the q.example host is
// never looked up.
TEST(NodeInboxAPI, RequestsOfTheQuicTransportGoThroughTheHttp3Carrier)
{
    struct RecordingCarrier final : NodeCarrier {
        QStringList urls;
        Reply send(const NodeRequest& request, const TLSPinningDelegate&, const CancelToken*) override
        {
            urls << request.url.toString();
            return {200, R"({"ok":true})"};
        }
    };
    NodePeerFixture f;
    // Shared between the client and the test, which reads the recorded URLs after the calls.
    const auto carrier = std::make_shared<RecordingCarrier>();
    const auto api = NodeInboxAPI::create(f.server.baseUrl(), carrier);
    NodeInboxAPI::ChunkUpload toCarrier = chunkRequest(QStringLiteral("s"), 1, "x");
    toCarrier.endpoint = QStringLiteral("https://q.example");
    toCarrier.transportName = QStringLiteral("quic");
    api->putChunk(toCarrier);
    api->fetchCapabilities(QStringLiteral("https://q.example/"), QStringLiteral("quic"), 3);
    f.server.script("PUT", "/v1/mac-inbox/sessions/s/chunks/2", PeerReply::json(200, {}));
    // This chunk names the transport but no endpoint, so it goes to the base and is answered by
    // the script above. That is why the carrier's list holds two addresses and not three.
    NodeInboxAPI::ChunkUpload toBase = chunkRequest(QStringLiteral("s"), 2, "x");
    toBase.transportName = QStringLiteral("QUIC");
    api->putChunk(toBase);
    EXPECT_EQ(carrier->urls,
              (QStringList{"https://q.example/v1/mac-inbox/sessions/s/chunks/1",
                           "https://q.example/v1/mac-inbox/capabilities"}));

    // Without a carrier the request goes over HTTPS on TCP, admitting only the pinned certificate
    // and learning nothing without a pin.
    EXPECT_EQ(f.api->fetchCapabilities(f.server.baseUrl(), QStringLiteral("quic"), 8).node_id, "testpeer-node");
    EXPECT_TRUE(f.debugRecords().last().params.endsWith(QStringLiteral("via=urlsession")));
    f.server.setIdentity(peer::TlsIdentity::generate());
    // Announcing is switched off so that the new client below has no source for a pin except the
    // handshake, from which this path must not learn.
    f.node->setAnnounceFingerprint(false);
    EXPECT_EQ(nodeError([&] { f.api->fetchCapabilities(f.server.baseUrl(), QStringLiteral("quic"), 8); }).kind(),
              NodeInboxError::Kind::pinMismatch);
    const auto fresh = NodeInboxAPI::create(f.server.baseUrl());
    fresh->fetchCapabilities(f.server.baseUrl(), QStringLiteral("quic"), 8);
    EXPECT_FALSE(fresh->pinDelegate().pinnedFingerprintHex());
}

// Goes through the ways a stream can finish: the node marks an event as last, the node refuses,
// the request is rejected locally, the reader stops, or the pin does not match. The steps share
// one client, so the ticket changed midway has to be put back before the later ones.
TEST(NodeInboxAPI, TheEventStreamEndsAsTheNodeSays)
{
    NodePeerFixture f;
    const QByteArray path = "/v1/mac-inbox/sessions/s/events";
    const auto sse = [](const QByteArray& body) { return PeerReply::text(200, "text/event-stream", body); };

    // "event: done" makes the next data line the last one even though its state, "verifying", is
    // not final, so "late" is not delivered.
    f.server.script("GET", path, sse("event: done\ndata: {\"state\":\"verifying\"}\ndata: {\"state\":\"late\"}\n"));
    EXPECT_EQ(events(f.api, QStringLiteral("s")).states, (QStringList{"verifying"}));
    EXPECT_EQ(f.server.requests().last().header("accept"), QByteArray("text/event-stream"));
    EXPECT_EQ(f.server.requests().last().header("authorization"), QByteArray("Bearer t-1"));

    // A final result ends the stream just as a final state does. The snapshot has no state and
    // shows as "-", and the malformed line after it adds nothing. The lines here end in CRLF,
    // which must be accepted as well as LF.
    f.server.script("GET", path, sse("data: {\"result\":\"complete\"}\r\ndata: {bad\r\n"));
    EXPECT_EQ(events(f.api, QStringLiteral("s")).states, (QStringList{"-"}));

    f.server.script("GET", path, PeerReply::json(401, {{"error", "unauthorized"}}));
    const StreamOutcome refused = events(f.api, QStringLiteral("s"));
    EXPECT_TRUE(refused.states.isEmpty());
    try {
        std::rethrow_exception(refused.error);
    } catch (const NodeInboxError& e) {
        // The text names the failed stream connection and not the body's "unauthorized", unlike a
        // session read, which would show the error word.
        EXPECT_EQ(e.description(), "节点 HTTP 401: SSE 连接失败");
    } catch (...) {
        ADD_FAILURE() << "not an HTTP error";
    }

    // A ticket that would split the request head is refused before anything is sent.
    f.api->setTicket(QStringLiteral("t-1\r\nX-Evil: 1"));
    const qsizetype sent = f.server.requests().size();
    const StreamOutcome injected = events(f.api, QStringLiteral("s"));
    EXPECT_TRUE(injected.states.isEmpty());
    try {
        std::rethrow_exception(injected.error);
    } catch (const NodeInboxError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("请求头含有换行"))) << e.description().toStdString();
    } catch (...) {
        ADD_FAILURE() << "not a refused header";
    }
    EXPECT_EQ(f.server.requests().size(), sent);
    f.api->setTicket(QStringLiteral("t-1"));

    // Stopping early closes the stream: the long trickle is not waited for.
    PeerReply slow = PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
    // The second event comes after 2500 ms and the limit below is 2000 ms, so a reader that waited
    // for it before closing would fail the check.
    slow.trickle = {{0ms, "data: {\"state\":\"a\"}\n"}, {2500ms, "data: {\"state\":\"b\"}\n"}};
    f.server.script("GET", path, slow);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(events(f.api, QStringLiteral("s"), 1).states, (QStringList{"a"}));
    EXPECT_LT(clock.elapsed(), 2000);

    // With a pin that the served certificate does not match, the stream ends before the request
    // is written.
    f.api->pinDelegate().setPinnedFingerprintHex(QStringLiteral("ab").repeated(32));
    // Counts only GETs of the stream's path, so other traffic to the server cannot affect the
    // comparison.
    const qsizetype before = f.server.requests(QByteArrayLiteral("GET"), path).size();
    const StreamOutcome pinned = events(f.api, QStringLiteral("s"));
    try {
        std::rethrow_exception(pinned.error);
    } catch (const NodeTransportError& e) {
        EXPECT_EQ(e.kind(), NodeTransportError::Kind::refusedByPin);
        EXPECT_EQ(NodeInboxAPI::isTLSOrCancelError(pinned.error), true);
    } catch (...) {
        ADD_FAILURE() << "not a pin refusal";
    }
    EXPECT_EQ(f.server.requests(QByteArrayLiteral("GET"), path).size(), before);
}

// The silent node sends no event that could wake the reader, so only the token can end the wait.
// The cancel comes after 300 ms, when the stream should be open, and the error must be Cancelled
// itself rather than a transport error.
TEST(NodeInboxAPI, TheCallersCancelClosesTheEventStreamAtOnce)
{
    NodePeerFixture f;
    // A node at work sends keep-alive comments only, for a minute.
    f.node->setEventStreamSilent(true);
    NodeInboxAPI::NewSession request = sessionRequest(QString(64, u'c'), 10, QStringLiteral("s.mp4"));
    request.chunkSize = 1024;
    const InboxSession created = f.api->createSession(request);
    ASSERT_TRUE(created.session_id);

    CancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    const StreamOutcome cancelled = events(f.api, *created.session_id, -1, &token);
    // Measured before the join, so the time is that of the stream alone. Waiting out the node's
    // minute would exceed the limit many times over.
    EXPECT_LT(clock.elapsed(), 2000);
    canceller.join();
    EXPECT_TRUE(cancelled.states.isEmpty());
    EXPECT_THROW(std::rethrow_exception(cancelled.error), Cancelled);
    // The server notices a closed connection a little later than the client closes it, so the
    // count is polled for up to a second instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.node->openEventStreams() == 0; }, 1000));

    // Cancelled before it starts, the stream sends nothing.
    const qsizetype sent = f.server.requests().size();
    // The token is not reset and stays cancelled, which makes this second read start out
    // cancelled.
    EXPECT_THROW(std::rethrow_exception(events(f.api, *created.session_id, -1, &token).error), Cancelled);
    EXPECT_EQ(f.server.requests().size(), sent);
}

// An event that arrived whole is still delivered before the failure is reported. The line with
// "verifying" is 28 bytes including its newline, against the 100 announced, so the stream ends
// with an error and not as if the node had finished.
TEST(NodeInboxAPI, AnEventStreamCutShortOfItsLengthFails)
{
    NodePeerFixture f;
    f.server.script(
        "GET", "/v1/mac-inbox/sessions/s/events",
        PeerReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 100\r\n\r\n"
                            "data: {\"state\":\"verifying\"}\n"));
    const StreamOutcome cut = events(f.api, QStringLiteral("s"));
    EXPECT_EQ(cut.states, (QStringList{"verifying"}));
    try {
        std::rethrow_exception(cut.error);
    } catch (const NodeTransportError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("节点响应无效：HTTP 解析失败：正文不完整：声明 100 字节，只收到 28 字节"));
    } catch (...) {
        ADD_FAILURE() << "the cut stream did not fail as a bad answer";
    }
}

TEST(NodeInboxAPI, ACancelledChunkStopsAtOnce)
{
    NodePeerFixture f;
    // The ten-second delay keeps the upload waiting for its answer when the cancel comes at 200
    // ms, and leaves the 2000 ms limit well clear of a normal finish.
    f.server.script("PUT", "/v1/mac-inbox/sessions/s/chunks/0", PeerReply::json(200, {}).withDelay(10s));
    CancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        token.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    NodeInboxAPI::ChunkUpload put = chunkRequest(QStringLiteral("s"), 0, QByteArray(1 << 20, 'c'));
    put.transportName = QStringLiteral("http2");
    EXPECT_THROW(f.api->putChunk(put, &token), Cancelled);
    EXPECT_LT(clock.elapsed(), 2000);
    canceller.join();
    // Other failed chunk uploads do leave a record, so an empty list shows that the cancel is told
    // apart from them.
    EXPECT_TRUE(f.debugRecords().isEmpty()) << "a cancel is no failed exchange to report";
}

// Tests the two error classifiers directly with made-up exceptions, without a server:
// mapTransportError() chooses the error a user sees, and isTLSOrCancelError() decides whether a
// failure counts as a TLS one.
TEST(NodeInboxAPI, ClassifiesTransportErrors)
{
    // Maps and rethrows in one step, catching the common base Error so that the text can be read
    // whichever concrete type the mapping returns.
    const auto mapped = [](std::exception_ptr e) -> QString {
        try {
            std::rethrow_exception(NodeInboxAPI::mapTransportError(e));
        } catch (const Error& error) {
            return error.description();
        }
    };
    const auto trust = std::make_exception_ptr(
        NodeTransportError(NodeTransportError::Kind::certificateUntrusted, QStringLiteral("自签")));
    EXPECT_EQ(mapped(trust),
              "TLS 失败（节点自签证书）：节点证书不受信任：自签。请确认控制面 https 可达且证书未异常轮换");
    const auto client = std::make_exception_ptr(
        NodeTransportError(NodeTransportError::Kind::clientCertificateRejected, {}));
    EXPECT_EQ(mapped(client), "节点拒绝了客户端证书");
    EXPECT_TRUE(NodeInboxAPI::isTLSOrCancelError(client));
    EXPECT_EQ(mapped(std::make_exception_ptr(NodeTransportError(NodeTransportError::Kind::refusedByPin, {}))),
              "节点证书指纹校验失败");
    // A TransportError is a different type from the NodeTransportError above, but its tls kind
    // must get the same prefix and the same classification. Only the prefix is compared, as the
    // rest carries the detail.
    const auto qnamTls = std::make_exception_ptr(TransportError(TransportError::Kind::tls, QStringLiteral("x")));
    EXPECT_TRUE(mapped(qnamTls).startsWith(QStringLiteral("TLS 失败（节点自签证书）：")));
    EXPECT_TRUE(NodeInboxAPI::isTLSOrCancelError(qnamTls));
    // A caller's cancel is neither a TLS failure nor a reason to drop the pin.
    EXPECT_EQ(mapped(std::make_exception_ptr(Cancelled())), "已取消");
    EXPECT_FALSE(NodeInboxAPI::isTLSOrCancelError(std::make_exception_ptr(Cancelled())));
    // An HTTP status means that the TLS exchange worked, so it is not counted as a TLS failure
    // either.
    EXPECT_FALSE(NodeInboxAPI::isTLSOrCancelError(std::make_exception_ptr(NodeInboxError::http(500, "x"))));
}
