/*
 * Drives the HTTP/3 client against a server in the same process and checks both what the caller
 * gets and what the server saw. The fixture starts server and listener afresh for each test and
 * builds the requests. Several tests script a delay, a fault or an unusual reply for a path first,
 * since the script must be in place when the request arrives. A send returns a response or throws
 * Http3Error, while sendAll hands back results that hold one or the other. Time bounds tell a
 * prompt failure from one that merely waited.
 */
#include "platform/http3/http3Client.h"
#include "platform/http3/http3SharedConnection.h"

#include "base/cancelToken.h"
#include "peer/http3Listener.h"
#include "peer/peerServer.h"
#include "platform/http3/udpBatchSocket.h"
#include "support/testData.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace quillmer {
using quillmer::test::randomBytes;

namespace {

using Kind = Http3Error::Kind;
using Fault = peer::Http3Listener::Fault;

// The digest comes out as 64 lowercase hex digits. Sender and route handler both use this
// function, so their values can be compared byte for byte.
QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The simulator's HTTPS server with an HTTP/3 listener on the same port number: chunk PUTs
// checked against "X-Chunk-Sha256", and a plain GET.
class Http3FaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must listen first: the listener takes its port number from it.
        server.listen();
        listener.listen(server.port());
        server.route("PUT", QStringLiteral("/chunks/{index}"), [](const peer::PeerRequest& r) {
            // A missing header becomes an empty value, which can't equal a 64-digit digest, so
            // such a PUT is answered with 400 as well.
            const QByteArray claimed = r.header("X-Chunk-Sha256").value_or(QByteArray());
            if (claimed != sha256Hex(r.body))
                return peer::PeerReply::json(400, {{QStringLiteral("error"), QStringLiteral("sha256_mismatch")}});
            return peer::PeerReply::json(200,
                                         {{QStringLiteral("index"), r.params.value(QStringLiteral("index"))},
                                          {QStringLiteral("received_bytes"), r.bodySize}});
        });
        server.route("GET", QStringLiteral("/data"), [](const peer::PeerRequest&) {
            return peer::PeerReply::text(200, "application/octet-stream", randomBytes(256 * 1024, 3));
        });
    }

    Http3Request request(const QByteArray& method, const QString& path, std::chrono::milliseconds timeout = 10s) const
    {
        Http3Request r;
        r.method = method;
        r.url = QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(listener.port()).arg(path));
        r.timeout = timeout;
        return r;
    }

    // Builds the same upload in one of two forms: the whole chunk in `body`, or pieces from
    // `bodySource` with the length given separately. The hash covers the whole chunk either way,
    // so the route checks both forms alike.
    Http3Request chunkPut(int index, const QByteArray& chunk, bool streamed) const
    {
        Http3Request r = request("PUT", QStringLiteral("/chunks/%1").arg(index), 30s);
        r.headers = {{"Content-Type", "application/octet-stream"}, {"X-Chunk-Sha256", sha256Hex(chunk)}};
        if (!streamed) {
            r.body = chunk;
            return r;
        }
        // The offset lives on the heap so that copies of the callback advance one position. A
        // request built this way therefore supplies its body once; a second send needs a new
        // chunkPut.
        auto offset = std::make_shared<qsizetype>(0);
        r.bodySource = [chunk, offset] {
            // Each call gives at most 1 MiB, and an empty piece once the chunk is used up: an 8
            // MiB chunk makes eight full pieces, then empty ones.
            const QByteArray piece = chunk.mid(*offset, 1 << 20);
            *offset += piece.size();
            return piece;
        };
        r.bodySourceLength = chunk.size();
        return r;
    }

    // Declared before the listener, which holds on to it from construction; members are destroyed
    // in reverse order, so the listener goes first.
    peer::PeerServer server;
    peer::Http3Listener listener{server};
};

TEST_F(Http3FaultsTest, ParallelChunkPutsArriveWholeAndVerified)
{
    std::vector<QByteArray> chunks;
    std::vector<Http3Request> requests;
    for (int i = 0; i < 4; ++i) {
        // Seeds 10 to 13 make four different chunks, so bodies mixed up between streams would fail
        // their hash check. Chunks 1 and 3 are streamed, 0 and 2 sent whole.
        chunks.push_back(randomBytes(8 * 1024 * 1024, quint32(10 + i)));
        requests.push_back(chunkPut(i, chunks.back(), i % 2 == 1));
    }
    const auto results = Http3Client().sendAll(std::move(requests));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The message after the macro is evaluated only on failure, so `error` is read only when
        // there is no response.
        ASSERT_TRUE(results[i].response) << results[i].error->what();
        EXPECT_EQ(results[i].response->status, 200) << results[i].response->body.constData();
    }
    const auto seen = server.requests("PUT", "/chunks/0");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].bodySize, 8 * 1024 * 1024);
    EXPECT_EQ(seen[0].version, "HTTP/3");

    // A body that does not match its announced hash is refused by the node, not by transport.
    Http3Request wrong = chunkPut(9, chunks[0], false);
    // Index 1 relies on chunkPut listing the hash as its second header. The 400 comes back as an
    // ordinary response, not as an exception.
    wrong.headers[1].second = sha256Hex("other");
    EXPECT_EQ(Http3Client().send(wrong).status, 400);
}

TEST_F(Http3FaultsTest, ASharedConnectionCarriesRequestsFromManyThreadsAndACancelledOneEndsAlone)
{
    Http3SharedConnection shared(Http3ClientOptions{});
    // A request the node answers only after 5 s, cancelled by its caller meanwhile; the others
    // go on over the same connection.
    server.script("GET", "/data", peer::PeerReply::json(200, {}).withDelay(5s));
    CancelToken cancel;
    // Stays false if the slow send returns normally or fails with another kind, so the final check
    // covers both.
    std::atomic<bool> cancelledAtOnce{false};
    std::thread slow([&] {
        try {
            shared.send(request("GET", QStringLiteral("/data")), &cancel);
        } catch (const Http3Error& error) {
            cancelledAtOnce = error.kind() == Kind::cancelled;
        }
    });
    std::vector<QByteArray> chunks;
    for (int i = 0; i < 6; ++i)
        chunks.push_back(randomBytes(1024 * 1024, quint32(30 + i)));
    std::vector<std::thread> senders;
    std::atomic<int> stored{0};
    for (int i = 0; i < 6; ++i) {
        // The index is captured by value because the loop goes on changing it. The chunks can be
        // shared by reference, as the vector is complete before the first sender starts.
        senders.emplace_back([&, i] {
            if (shared.send(chunkPut(i, chunks[size_t(i)], i % 2 == 1)).status == 200)
                ++stored;
        });
    }
    for (auto& sender : senders)
        sender.join();
    // Timing starts only after all uploads have been joined, so it measures how long the cancelled
    // caller takes to return and not the uploads.
    QElapsedTimer elapsed;
    elapsed.start();
    cancel.cancel();
    slow.join();
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_TRUE(cancelledAtOnce);
    EXPECT_EQ(stored, 6);
    // Seven requests, the slow one and six uploads, must share one connection as counted at both
    // ends.
    EXPECT_EQ(listener.acceptedConnections(), 1);
    EXPECT_EQ(shared.connectionsOpened(), 1);
}

TEST_F(Http3FaultsTest, AnUploadToThisMachineGoesInDatagramsLargerThanAFrame)
{
    // Loopback's MTU allows far larger datagrams than the 1,452 bytes a path of unknown MTU gets:
    // fewer packets for the same bytes, each still whole and acknowledged.
    const QByteArray chunk = randomBytes(8 * 1024 * 1024, 77);
    EXPECT_EQ(Http3Client().send(chunkPut(0, chunk, false)).status, 200);
    EXPECT_GT(listener.largestDatagram(), UdpBatchSocket::kMaxDatagram);
    EXPECT_LE(listener.largestDatagram(), UdpBatchSocket::kMaxBatchBytes);
}

// The listener serves connections on several loops, each with its own socket on the port: every
// packet of a connection must reach the loop that accepted it, or its handshake and body stall.
TEST_F(Http3FaultsTest, ConnectionsSpreadOverTheListenersLoopsArriveWhole)
{
    std::mutex lock;
    std::set<std::thread::id> handlerThreads;
    server.route("PUT", QStringLiteral("/spread/{index}"), [&](const peer::PeerRequest& r) {
        {
            // Handlers can run on several threads at once, so the set needs the lock. The inner
            // block releases it before the body is hashed, which keeps the loops from waiting on
            // each other's hashing.
            std::lock_guard guard(lock);
            handlerThreads.insert(std::this_thread::get_id());
        }
        const bool whole = r.header("X-Chunk-Sha256").value_or(QByteArray()) == sha256Hex(r.body);
        return peer::PeerReply::json(whole ? 200 : 400, {});
    });
    constexpr int kConnections = 12;
    // Each thread writes only its own element, so no lock is needed. A send that throws leaves its
    // 0, which the check for 200 also catches.
    std::vector<int> statuses(kConnections, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kConnections; ++i) {
        clients.emplace_back([&, i] {
            const QByteArray body = randomBytes(2 * 1024 * 1024 + i, quint32(40 + i));
            Http3Request r = request("PUT", QStringLiteral("/spread/%1").arg(i), 30s);
            r.headers = {{"X-Chunk-Sha256", sha256Hex(body)}};
            r.body = body;
            try {
                // A client made for each request gives each its own connection, which the count of
                // accepted connections below relies on.
                statuses[size_t(i)] = Http3Client().send(std::move(r)).status;
            } catch (const Http3Error& error) {
                ADD_FAILURE() << i << ": " << error.what();
            }
        });
    }
    for (auto& client : clients)
        client.join();
    for (int i = 0; i < kConnections; ++i)
        EXPECT_EQ(statuses[size_t(i)], 200) << i;
    EXPECT_EQ(listener.acceptedConnections(), kConnections);
    // Twelve connections with random IDs all on one of four loops: one chance in 4^11.
    EXPECT_GT(handlerThreads.size(), 1u);
}

TEST_F(Http3FaultsTest, EachServerFaultEndsItsRequestWithItsKindWithinTheDeadline)
{
    struct Case {
        const char* name;
        Fault fault;
        Kind kind;
    };
    const Case cases[] = {
        {"stream reset", Fault::resetStream, Kind::streamReset},
        {"half a body", Fault::truncateBody, Kind::truncated},
        {"connection closed", Fault::closeConnection, Kind::connectionClosed},
        {"no answer", Fault::neverAnswer, Kind::timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is set anew for each case, and a new client sends the request, so a connection
        // broken by one case is not carried into the next.
        listener.scriptFault("GET", "/data", c.fault);
        QElapsedTimer timer;
        timer.start();
        try {
            Http3Client().send(request("GET", QStringLiteral("/data"), 1'500ms));
            // Reached only when send returns normally. ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const Http3Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_TRUE(error.requestSent());
        }
        // The deadline is 1.5 s, so the case that is never answered has one second to spare here.
        EXPECT_LT(timer.elapsed(), 2'500);
    }
    // The listener still serves once the faults are spent.
    EXPECT_EQ(Http3Client().send(request("GET", QStringLiteral("/data"))).body.size(), 256 * 1024);
}

TEST_F(Http3FaultsTest, AResetStreamFailsOnlyItsOwnRequest)
{
    listener.scriptFault("GET", "/data", Fault::resetStream);
    std::vector<Http3Request> requests;
    requests.push_back(request("GET", QStringLiteral("/data")));
    requests.push_back(chunkPut(1, randomBytes(1 << 20, 5), false));
    const auto results = Http3Client().sendAll(std::move(requests));
    // Results stand in the order of the requests: the reset GET first, then the PUT that must
    // survive on the other stream.
    ASSERT_TRUE(results[0].error);
    EXPECT_EQ(results[0].error->kind(), Kind::streamReset);
    ASSERT_TRUE(results[1].response);
    EXPECT_EQ(results[1].response->status, 200);
}

TEST_F(Http3FaultsTest, AResponseBeyondTheLimitIsDropped)
{
    const Http3Client small({.pinnedFingerprintHex = {}, .handshakeTimeout = 10s, .maxResponseBytes = 100 * 1024});
    try {
        small.send(request("GET", QStringLiteral("/data")));
        ADD_FAILURE() << "no error";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::responseTooLarge);
    }
    // The body is exactly 256 KiB, so this shows that the limit is inclusive: a response of just
    // that size is still accepted.
    const Http3Client exact({.pinnedFingerprintHex = {}, .handshakeTimeout = 10s, .maxResponseBytes = 256 * 1024});
    EXPECT_EQ(exact.send(request("GET", QStringLiteral("/data"))).body.size(), 256 * 1024);
}

TEST_F(Http3FaultsTest, AHostileReplyFailsItsRequestWithinTheDeadline)
{
    struct Case {
        const char* name;
        peer::PeerReply reply;
        Kind kind;
    };
    const Case cases[] = {
        {"one huge header",
         peer::PeerReply::text(200, "text/plain", "x").withHeader("X-Big", QByteArray(70 * 1024, 'a')),
         Kind::responseTooLarge},
        {"endless small headers",
         [] {
             peer::PeerReply reply = peer::PeerReply::text(200, "text/plain", "x");
             // Names X-H0 to X-H2999 with one-byte values come to 22,890 bytes, fewer than the 60
             // KiB header accepted at the end of this test. The refusal therefore can't rest on
             // the sum of name and value bytes alone.
             for (int i = 0; i < 3000; ++i)
                 reply.withHeader("X-H" + QByteArray::number(i), "v");
             return reply;
         }(),
         Kind::responseTooLarge},
        {"status of two digits", peer::PeerReply::text(42, "text/plain", "x"), Kind::protocolError},
        {"status of four digits", peer::PeerReply::text(2000, "text/plain", "x"), Kind::protocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("GET", "/data", c.reply);
        QElapsedTimer timer;
        timer.start();
        try {
            const Http3Response response = Http3Client().send(request("GET", QStringLiteral("/data"), 3s));
            ADD_FAILURE() << "accepted with status " << response.status << " and " << response.headers.size()
                          << " headers, x-big " << response.header("x-big").size();
        } catch (const Http3Error& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        // This bound lies below the request's 3 s timeout, so a reply must be refused for what it
        // contains and not because time ran out.
        EXPECT_LT(timer.elapsed(), 2'500);
    }
    // Headers just under the limit are taken whole.
    server.script("GET", "/data",
                  peer::PeerReply::text(200, "text/plain", "x").withHeader("X-Big", QByteArray(60 * 1024, 'a')));
    EXPECT_EQ(Http3Client().send(request("GET", QStringLiteral("/data"))).header("x-big").size(), 60 * 1024);
}

TEST_F(Http3FaultsTest, AReplyLateForItsDeadlineTimesOut)
{
    server.script("GET", "/data", peer::PeerReply::text(200, "text/plain", "late").withDelay(3s));
    QElapsedTimer timer;
    timer.start();
    try {
        Http3Client().send(request("GET", QStringLiteral("/data"), 600ms));
        ADD_FAILURE() << "no error";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::timedOut);
    }
    // The lower bound allows 50 ms of timer slack below the 600 ms deadline. The upper one lies
    // under the reply's 3 s delay, so the client can't have waited for the answer.
    EXPECT_GE(timer.elapsed(), 550);
    EXPECT_LT(timer.elapsed(), 2'000);
}

TEST_F(Http3FaultsTest, ARequestWaitingForAStreamStartsItsTimersWhenTheStreamOpens)
{
    // One stream at a time: the second request waits for the first, which trickles its answer
    // for longer than the second's own limits, and then gets its answer in time.
    listener.setStreamLimit(1);
    peer::PeerReply trickling = peer::PeerReply::text(200, "text/plain", "");
    for (int i = 0; i < 4; ++i)
        trickling.trickle.append({1s, "x"});
    server.script("GET", "/slow", trickling);
    Http3Request slow = request("GET", QStringLiteral("/slow"), 20s);
    // Must exceed the 1 s between pieces, or the trickling answer would itself count as idle.
    slow.idleTimeout = 3s;
    Http3Request waiting = request("GET", QStringLiteral("/data"), 15s);
    // The first answer takes about 4 s, so an idle timer started at sendAll would expire after 1.5
    // s, long before this request gets its stream.
    waiting.idleTimeout = 1500ms;
    std::vector<Http3Request> requests;
    requests.push_back(std::move(slow));
    requests.push_back(std::move(waiting));

    const auto results = Http3Client().sendAll(std::move(requests));
    ASSERT_TRUE(results[0].response) << results[0].error->description().toStdString();
    EXPECT_EQ(results[0].response->body, "xxxx");
    ASSERT_TRUE(results[1].response) << results[1].error->description().toStdString();
    EXPECT_EQ(results[1].response->body.size(), 256 * 1024);
    // Shows that the second request really waited for the stream and did not get a connection of
    // its own.
    EXPECT_EQ(listener.acceptedConnections(), 1);
}

TEST_F(Http3FaultsTest, SendsTheServerNameOnlyForHostNames)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo("localhost", nullptr, &hints, &found), 0);
    // The family is copied out before the list is freed, and the list is freed before the test may
    // skip.
    const bool ipv4First = found->ai_family == AF_INET;
    freeaddrinfo(found);
    if (!ipv4First)
        GTEST_SKIP() << "localhost resolves to IPv6 first here; the listener is on 127.0.0.1";

    Http3Request byName = request("GET", QStringLiteral("/data"));
    byName.url.setHost(QStringLiteral("localhost"));
    Http3Client().send(byName);
    Http3Client().send(request("GET", QStringLiteral("/data")));
    EXPECT_EQ(listener.serverNames(), QStringList({QStringLiteral("localhost"), QString()}));
    EXPECT_EQ(server.requests("GET", "/data").front().header("host"),
              QByteArray("localhost:") + QByteArray::number(listener.port()));
}

TEST_F(Http3FaultsTest, ACertificateThatChangesIsRefusedByThePin)
{
    const QString pin = server.identity().sha256Fingerprint();
    const Http3Client pinned({.pinnedFingerprintHex = pin});
    EXPECT_EQ(pinned.send(request("GET", QStringLiteral("/data"))).peerFingerprintHex, pin);

    // The server keeps its port and gets a new certificate, so the same client now meets a
    // fingerprint other than its pin.
    server.setIdentity(peer::TlsIdentity::generate());
    try {
        pinned.send(request("GET", QStringLiteral("/data")));
        ADD_FAILURE() << "the new certificate was accepted";
    } catch (const Http3Error& error) {
        EXPECT_EQ(error.kind(), Kind::pinMismatch);
        // The pin is checked before the request goes out; the server's count, still 1 below,
        // confirms it from the other end.
        EXPECT_FALSE(error.requestSent());
    }
    EXPECT_EQ(server.requests("GET", "/data").size(), 1);
}

} // namespace
} // namespace quillmer
