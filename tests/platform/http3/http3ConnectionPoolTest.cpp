/*
 * Checks how Http3ConnectionPool shares, reuses and replaces connections, using a peer server in
 * the same process. Each test sends chunk uploads through a pool and then compares the statuses
 * with the number of connections the listener accepted, and in places with the pool's own count.
 * Scripted faults make the listener withhold an answer or close the connection for a chosen path.
 * The fixture sets up the server, route and pin afresh for each test, so the counts start from
 * zero.
 */
#include "platform/http3/http3ConnectionPool.h"

#include "peer/http3Listener.h"
#include "peer/peerServer.h"
#include "support/testData.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace quillmer {
using quillmer::test::randomBytes;

namespace {

using Kind = Http3Error::Kind;
using Fault = peer::Http3Listener::Fault;

// Both chunkPut and the route use this, so the claimed and computed hashes have the same
// lower-case hex form and compare byte for byte.
QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The simulator's HTTPS server with an HTTP/3 listener on the same port number; chunk PUTs are
// checked against "X-Chunk-Sha256".
class Http3ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must listen first: the listener takes over its port number.
        server.listen();
        listener.listen(server.port());
        server.route("PUT", QStringLiteral("/chunks/{index}"), [](const peer::PeerRequest& r) {
            // A missing header becomes an empty array, which equals no hash, so such an upload
            // gets 400 as well.
            const QByteArray claimed = r.header("X-Chunk-Sha256").value_or(QByteArray());
            if (claimed != sha256Hex(r.body))
                return peer::PeerReply::json(400, {{QStringLiteral("error"), QStringLiteral("sha256_mismatch")}});
            return peer::PeerReply::json(200, {{QStringLiteral("index"), r.params.value(QStringLiteral("index"))}});
        });
        options.pinnedFingerprintHex = server.identity().sha256Fingerprint();
    }

    Http3Request chunkPut(int index, const QByteArray& chunk) const
    {
        Http3Request r;
        r.method = "PUT";
        r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/chunks/%2").arg(listener.port()).arg(index));
        r.timeout = 30s;
        r.headers = {{"X-Chunk-Sha256", sha256Hex(chunk)}};
        r.body = chunk;
        return r;
    }

    peer::PeerServer server;
    // Built from `server`, so it has to be declared after it; it is then also destroyed first.
    peer::Http3Listener listener{server};
    Http3ClientOptions options;
};

// Six threads send two uploads each, which makes 12 successes. They start together with no
// connection open yet, so the count of 1 also shows that simultaneous first requests wait for one
// handshake instead of each starting their own.
TEST_F(Http3ConnectionPoolTest, RequestsFromManyThreadsAndOneAfterAnotherShareOneConnection)
{
    Http3ConnectionPool pool;
    const QByteArray chunk = randomBytes(1024 * 1024 + 3);
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 6; ++i) {
        // `i` is captured by value because the loop changes it while the threads run.
        senders.emplace_back([&, i] {
            for (int round = 0; round < 2; ++round)
                ok += pool.send(options, chunkPut(i, chunk)).status == 200 ? 1 : 0;
        });
    }
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(ok.load(), 12);
    EXPECT_EQ(listener.acceptedConnections(), 1);
    EXPECT_EQ(pool.connectionsOpened(), 1);

    // A chunk whose bytes do not match its hash is answered on the same connection.
    Http3Request tampered = chunkPut(0, chunk);
    // Replaces the header but keeps the body, so the hashes differ. The 400 arrives as an ordinary
    // response, not as an exception.
    tampered.headers = {{"X-Chunk-Sha256", sha256Hex("other")}};
    EXPECT_EQ(pool.send(options, tampered).status, 400);
    EXPECT_EQ(listener.acceptedConnections(), 1);
}

TEST_F(Http3ConnectionPoolTest, ARequestAtATimeTakesAFreeKeptConnectionOrOpensAnother)
{
    Http3ConnectionPool pool(Http3ConnectionPool::Sharing::requestAtATime);
    const QByteArray chunk = randomBytes(512 * 1024);
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i)
        senders.emplace_back([&, i] { EXPECT_EQ(pool.send(options, chunkPut(i, chunk)).status, 200); });
    for (auto& sender : senders)
        sender.join();
    // Three at once needed at most three; one after another they take those again.
    const int opened = listener.acceptedConnections();
    // The exact number depends on timing: a sender that finishes early frees its connection for
    // one that starts late, so anything from 1 to 3 is right. The sequential requests below must
    // leave that number unchanged.
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool.send(options, chunkPut(i, chunk)).status, 200);
    EXPECT_EQ(listener.acceptedConnections(), opened);
    EXPECT_EQ(pool.connectionsOpened(), opened);
}

TEST_F(Http3ConnectionPoolTest, ACancelledRequestEndsAtOnceAndLeavesTheOthersOnTheConnection)
{
    Http3ConnectionPool pool;
    const QByteArray chunk = randomBytes(64 * 1024);
    // Opens the connection beforehand, so the cancelled request travels on one that is already in
    // use by the pool.
    ASSERT_EQ(pool.send(options, chunkPut(0, chunk)).status, 200);
    listener.scriptFault("PUT", "/chunks/1", Fault::neverAnswer);
    CancelToken token;
    std::thread canceller([&token] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    try {
        pool.send(options, chunkPut(1, chunk), &token);
        ADD_FAILURE() << "a request without an answer returned";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::cancelled);
    }
    canceller.join();
    // Far below the request's own 30 s limit, so only the cancellation at 300 ms can have ended
    // the call this soon.
    EXPECT_LT(timer.elapsed(), 2'000);
    // Succeeds on the same connection: cancelling gave up one request, not the connection under
    // it.
    EXPECT_EQ(pool.send(options, chunkPut(2, chunk)).status, 200);
    EXPECT_EQ(listener.acceptedConnections(), 1);
}

TEST_F(Http3ConnectionPoolTest, AConnectionThatEndsGivesWayToANewOne)
{
    // Closed by the server under a request: that request fails (it may have arrived) and the
    // next one opens a new connection; closed after standing idle: the next one opens a new one.
    Http3ConnectionPool pool(Http3ConnectionPool::Sharing::oneConnection, 300ms);
    const QByteArray chunk = randomBytes(64 * 1024);
    ASSERT_EQ(pool.send(options, chunkPut(0, chunk)).status, 200);
    listener.scriptFault("PUT", "/chunks/1", Fault::closeConnection);
    try {
        pool.send(options, chunkPut(1, chunk));
        ADD_FAILURE() << "a request whose connection was closed under it returned";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::connectionClosed);
        // The caller must know that the request may have reached the server, since repeating it is
        // then the caller's decision; the pool reports the failure instead of sending it again.
        EXPECT_TRUE(error.requestSent());
    }
    // The same path now succeeds, as the scripted fault was used up by the request before. This is
    // connection 2.
    EXPECT_EQ(pool.send(options, chunkPut(1, chunk)).status, 200);
    EXPECT_EQ(listener.acceptedConnections(), 2);

    // Five times the 300 ms given to the pool, so connection 2 has ended by the time the next
    // request needs connection 3.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(pool.send(options, chunkPut(2, chunk)).status, 200);
    EXPECT_EQ(listener.acceptedConnections(), 3);
    EXPECT_EQ(pool.connectionsOpened(), 3);
}

TEST_F(Http3ConnectionPoolTest, APinThatDoesNotMatchRefusesTheConnectionAndSendsNothing)
{
    Http3ConnectionPool pool;
    // A copy that differs only in the pin, so nothing else can explain the refusal.
    Http3ClientOptions wrong = options;
    wrong.pinnedFingerprintHex = QString(64, u'0');
    // The count is compared again after the failure, to show from the server's side too that no
    // request got through.
    const qsizetype before = server.requests().size();
    try {
        pool.send(wrong, chunkPut(0, randomBytes(1000)));
        ADD_FAILURE() << "a server with another certificate than the pinned one was sent a request";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::pinMismatch);
        EXPECT_FALSE(error.requestSent());
    }
    EXPECT_EQ(server.requests().size(), before);
    // The right pin is another connection's business, and works.
    EXPECT_EQ(pool.send(options, chunkPut(0, randomBytes(1000))).status, 200);
}

} // namespace
} // namespace quillmer
