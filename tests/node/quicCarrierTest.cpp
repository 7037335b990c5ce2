#include "node/quicCarrier.h"
#include "base/cancelToken.h"
#include "gtlsServer.h"
#include "node/nodeTransportError.h"
#include "node/tlsPinningDelegate.h"
#include "peer/http3Listener.h"
#include "peer/peerServer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillmer;
using namespace std::chrono_literals;

namespace {

const QString capabilitiesPath = QStringLiteral("/v1/mac-inbox/capabilities");

// Collects what the carrier logs, to see which transport carried each request.
QStringList* g_log = nullptr;
void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (g_log && QByteArray(context.category) == "quillmer.node.carrier")
        g_log->append(message);
}

class CarrierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &log;
        previous = qInstallMessageHandler(collect);
        tcp.listen();
        tcp.route("GET", capabilitiesPath, [](const peer::PeerRequest&) {
            return peer::PeerReply::json(200, {{QStringLiteral("node_id"), QStringLiteral("over-tcp")}});
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        g_log = nullptr;
    }

    NodeRequest capabilities(double timeout = 10) const
    {
        NodeRequest request;
        request.url = QUrl(tcp.baseUrl() + capabilitiesPath);
        request.timeout = std::chrono::milliseconds(qint64(timeout * 1000));
        request.http3Capable = true;
        return request;
    }

    // A chunk PUT of 256 KiB to the next path "/chunks/<n>", which the server answers once
    // routeChunks() was called.
    NodeRequest chunk()
    {
        NodeRequest request;
        request.method = "PUT";
        request.url = QUrl(tcp.baseUrl() + QStringLiteral("/chunks/%1").arg(chunkIndex++));
        request.body = QByteArray(256 * 1024, 'c');
        request.timeout = 20s;
        request.http3Capable = true;
        return request;
    }
    void routeChunks()
    {
        tcp.route("PUT", QStringLiteral("/chunks/{index}"), [](const peer::PeerRequest&) {
            return peer::PeerReply::json(200, {{QStringLiteral("ok"), true}});
        });
    }
    // A chunk carried over QUIC, then one on the same connection whose path goes silent under
    // it, so the connection is lost.
    void carryThenStall(QuicCarrier& carrier, peer::Http3Listener& quic)
    {
        quic.setSilent(false);
        const auto carried = carrier.send(chunk(), pins, nullptr);
        EXPECT_EQ(carried.status, 200);
        EXPECT_FALSE(carried.overFallback);
        quic.setSilent(true);
        try {
            carrier.send(chunk(), pins, nullptr);
            ADD_FAILURE() << "a silent path answered";
        } catch (const NodeTransportError& error) {
            EXPECT_EQ(error.kind(), NodeTransportError::Kind::connectionLost) << error.description().toStdString();
        }
    }

    // Returns once the carrier tries QUIC for the node again.
    void waitOutTheBlock(const QuicCarrier& carrier) const
    {
        while (carrier.quicBlockedUntil(QUrl(tcp.baseUrl())))
            std::this_thread::sleep_for(50ms);
    }

    QStringList log;
    QtMessageHandler previous = nullptr;
    peer::PeerServer tcp;
    TLSPinningDelegate pins;
    int chunkIndex = 0;
};

TEST_F(CarrierTest, QuicCarriesTheRequestWhenTheNodeSpeaksIt)
{
    test::GtlsServer quic(tcp.port());
    quic.addFile(QStringLiteral("v1/mac-inbox/capabilities"), R"({"node_id":"over-quic"})");
    pins.setPinnedFingerprintHex(quic.fingerprint());

    const auto reply = QuicCarrier().send(capabilities(), pins, nullptr);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"node_id":"over-quic"})");
    EXPECT_TRUE(tcp.requests().isEmpty());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("over HTTP/3"))) << log[0].toStdString();
}

TEST_F(CarrierTest, ARequestWithoutATimeOutOfItsOwnIsNotCutShort)
{
    test::GtlsServer quic(tcp.port());
    quic.addFile(QStringLiteral("v1/mac-inbox/capabilities"), R"({"node_id":"over-quic"})");
    for (const double timeout : {0.0, -1.0}) {
        SCOPED_TRACE(timeout);
        const auto reply = QuicCarrier().send(capabilities(timeout), pins, nullptr);
        EXPECT_EQ(reply.body, R"({"node_id":"over-quic"})");
    }
    EXPECT_TRUE(tcp.requests().isEmpty());
}

TEST_F(CarrierTest, ATimeOutCountsOnlyWhileNothingMoves)
{
    // The request's time-out is how long nothing may move, not how long the whole answer may
    // take: a slow link that keeps trickling gets through, a silent node does not.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    peer::PeerReply trickling = peer::PeerReply::text(200, "text/plain", "");
    for (int i = 0; i < 5; ++i)
        trickling.trickle.append({1s, "x"});
    tcp.script("GET", capabilitiesPath.toUtf8(), trickling);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto reply = QuicCarrier().send(capabilities(2), pins, nullptr);
    EXPECT_EQ(reply.body, "xxxxx");
    EXPECT_GE(elapsed.elapsed(), 4500);

    tcp.script("GET", capabilitiesPath.toUtf8(), peer::PeerReply::json(200, {}).withDelay(3s));
    elapsed.restart();
    try {
        QuicCarrier().send(capabilities(2), pins, nullptr);
        ADD_FAILURE() << "a node silent for 3 s answered under a 2 s time-out";
    } catch (const NodeTransportError& error) {
        EXPECT_EQ(error.kind(), NodeTransportError::Kind::timedOut);
    }
    EXPECT_LT(elapsed.elapsed(), 2900);
    EXPECT_TRUE(log.filter(QStringLiteral("falling back")).isEmpty()) << log.join(u'\n').toStdString();
}

TEST_F(CarrierTest, APinRefusedOverQuicNeverFallsBackToTcp)
{
    test::GtlsServer quic(tcp.port());
    // The TCP server's certificate would pass; the QUIC server presents another one.
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    try {
        QuicCarrier().send(capabilities(), pins, nullptr);
        ADD_FAILURE() << "the refused server was accepted";
    } catch (const NodeTransportError& error) {
        EXPECT_EQ(error.kind(), NodeTransportError::Kind::refusedByPin);
    }
    EXPECT_TRUE(tcp.requests().isEmpty());
}

TEST_F(CarrierTest, FallsBackToTcpWhenUdpIsRefusedAndRemembersIt)
{
    QuicCarrier carrier;
    const auto first = carrier.send(capabilities(), pins, nullptr);
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(first.body.contains("over-tcp"));
    const auto second = carrier.send(capabilities(), pins, nullptr);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(tcp.requests().size(), 2);

    ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("could not use QUIC")));
    EXPECT_TRUE(log[1].contains(QStringLiteral("HTTPS on TCP")));
    EXPECT_TRUE(log[2].contains(QStringLiteral("skips QUIC")));
    EXPECT_TRUE(log[3].contains(QStringLiteral("HTTPS on TCP")));
}

TEST_F(CarrierTest, QuicThatKeepsLosingItsConnectionGivesWayToTcp)
{
    // The node speaks QUIC, but its connections die after the handshake: once the request has
    // lost its connection twice, it goes over TCP, and so does every later request to the node.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    quic.scriptFault("GET", capabilitiesPath.toUtf8(), peer::Http3Listener::Fault::closeConnection, -1);
    QuicCarrier carrier;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            carrier.send(capabilities(), pins, nullptr);
            ADD_FAILURE() << "a closed connection answered";
        } catch (const NodeTransportError& error) {
            EXPECT_EQ(error.kind(), NodeTransportError::Kind::connectionLost) << error.description().toStdString();
        }
    }
    for (int later = 0; later < 2; ++later) {
        const auto reply = carrier.send(capabilities(), pins, nullptr);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.overFallback);
    }
    QByteArrayList versions;
    for (const auto& r : tcp.requests())
        versions << r.version;
    EXPECT_EQ(versions, QByteArrayList({"HTTP/1.1", "HTTP/1.1"})) << log.join(u'\n').toStdString();
    EXPECT_EQ(quic.acceptedConnections(), 2);
}

TEST_F(CarrierTest, PathsThatStopCarryingDataGiveWayToTcpWhateverTheyAnsweredFirst)
{
    // A middlebox that passes UDP for a while and then drops it: each connection carries a
    // chunk, then its path goes silent under the next. Two such connections in a row, and the
    // node's requests go over TCP, though every connection answered before it died.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    routeChunks();
    QuicCarrier carrier(3s, 2s);
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        carryThenStall(carrier, quic);
    }
    // Said as the second loss came, before its request was given up: the very next request
    // goes over TCP.
    EXPECT_EQ(log.filter(QStringLiteral("for a while")).size(), 1) << log.join(u'\n').toStdString();
    quic.setSilent(false);
    const auto later = carrier.send(chunk(), pins, nullptr);
    EXPECT_EQ(later.status, 200);
    EXPECT_TRUE(later.overFallback);
    EXPECT_EQ(quic.acceptedConnections(), 2);
    EXPECT_TRUE(carrier.quicBlockedUntil(QUrl(tcp.baseUrl())));
}

TEST_F(CarrierTest, AfterItsTimeWithoutQuicOneLostConnectionDoesNotGiveQuicUpAgain)
{
    // QUIC is given up on for a while (shortened here) after two lost connections; once that
    // while is over, the count starts afresh: one more lost connection is sent again over QUIC.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    routeChunks();
    QuicCarrier carrier(3s, 2s, 60s, 1s);
    carryThenStall(carrier, quic);
    carryThenStall(carrier, quic);
    const QUrl node(tcp.baseUrl());
    ASSERT_TRUE(carrier.quicBlockedUntil(node));
    waitOutTheBlock(carrier);

    carryThenStall(carrier, quic);
    EXPECT_EQ(log.filter(QStringLiteral("for a while")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_FALSE(carrier.quicBlockedUntil(node));
    quic.setSilent(false);
    const auto later = carrier.send(chunk(), pins, nullptr);
    EXPECT_EQ(later.status, 200);
    EXPECT_FALSE(later.overFallback);
    EXPECT_EQ(quic.acceptedConnections(), 4);
}

TEST_F(CarrierTest, ARequestThatLostQuicTwiceIsSentOverQuicAgainOnceItsTimeWithoutQuicEnds)
{
    // The capabilities probe loses its connection twice, so it and the node's other requests go
    // over TCP for a while (shortened here); after that while the probe is sent over QUIC again.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    quic.scriptFault("GET", capabilitiesPath.toUtf8(), peer::Http3Listener::Fault::closeConnection, 2);
    QuicCarrier carrier(3s, 2s, 60s, 1s);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(carrier.send(capabilities(), pins, nullptr), NodeTransportError);
    EXPECT_TRUE(carrier.send(capabilities(), pins, nullptr).overFallback);
    const QUrl node(tcp.baseUrl());
    ASSERT_TRUE(carrier.quicBlockedUntil(node));
    waitOutTheBlock(carrier);

    const auto reply = carrier.send(capabilities(), pins, nullptr);
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.overFallback) << log.join(u'\n').toStdString();
    EXPECT_EQ(quic.acceptedConnections(), 3);
}

TEST_F(CarrierTest, AChunkQueuedOnALostConnectionDoesNotCutTheTimeWithoutQuicShort)
{
    // The second lost connection gives QUIC up for ten minutes. A chunk that waited for a stream
    // on that connection never went out; it falls back to TCP after trying a new connection,
    // which fails on the silent path, and the short time a failed handshake alone would give (a
    // second here) does not replace the ten minutes.
    peer::Http3Listener quic(tcp);
    quic.listen(tcp.port());
    pins.setPinnedFingerprintHex(tcp.identity().sha256Fingerprint());
    routeChunks();
    QuicCarrier carrier(3s, 2s, 1s, 600s);
    carryThenStall(carrier, quic);
    quic.setSilent(false);

    // On the next connection one stream at a time, from its start: of two large chunks sent at
    // once, one goes out and the other waits. The path goes silent while the first is under way.
    quic.setStreamLimit(1);
    NodeRequest first = chunk();
    NodeRequest second = chunk();
    first.body = second.body = QByteArray(32 * 1024 * 1024, 'c');
    QStringList outcomes;
    std::mutex outcomesLock;
    const auto sendOne = [&](const NodeRequest& request) {
        QString outcome;
        try {
            outcome = carrier.send(request, pins, nullptr).overFallback ? QStringLiteral("tcp")
                                                                        : QStringLiteral("quic");
        } catch (const NodeTransportError&) {
            outcome = QStringLiteral("lost");
        }
        std::lock_guard lock(outcomesLock);
        outcomes.append(outcome);
    };
    const uint64_t before = quic.bytesReceived();
    std::thread one(sendOne, std::cref(first));
    std::thread two(sendOne, std::cref(second));
    const auto underWay = [&] { return quic.bytesReceived() >= before + 1024 * 1024; };
    QElapsedTimer waited;
    waited.start();
    while (!underWay() && waited.elapsed() < 20000)
        std::this_thread::sleep_for(1ms);
    const bool wentOut = underWay();
    quic.setSilent(true);
    one.join();
    two.join();
    ASSERT_TRUE(wentOut) << "no chunk went out over QUIC";
    outcomes.sort();
    EXPECT_EQ(outcomes, QStringList({"lost", "tcp"})) << log.join(u'\n').toStdString();
    const auto blockedUntil = carrier.quicBlockedUntil(QUrl(tcp.baseUrl()));
    ASSERT_TRUE(blockedUntil);
    EXPECT_GT(*blockedUntil, std::chrono::steady_clock::now() + 500s);
}

TEST_F(CarrierTest, FallsBackWithinTheHandshakeLimitWhenUdpIsSilent)
{
    // A UDP socket on the node's port that swallows the handshake.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(tcp.port());
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    QElapsedTimer timer;
    timer.start();
    const auto reply = QuicCarrier(400ms).send(capabilities(), pins, nullptr);
    ::close(silent);
    EXPECT_EQ(reply.status, 200);
    EXPECT_GE(timer.elapsed(), 350);
    EXPECT_LT(timer.elapsed(), 3'000);
}

TEST_F(CarrierTest, APlainHttpEndpointGoesOverTcpAtOnce)
{
    const quint16 plain = tcp.listenPlain();
    NodeRequest request = capabilities();
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(plain).arg(capabilitiesPath));
    const auto reply = QuicCarrier().send(request, pins, nullptr);
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains(QStringLiteral("is not https")));
}

TEST_F(CarrierTest, ACancelledRequestIsNeitherRetriedNorATransportError)
{
    CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(QuicCarrier().send(capabilities(), pins, &cancel), Cancelled);
    EXPECT_TRUE(tcp.requests().isEmpty());
}

} // namespace
