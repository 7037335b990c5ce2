#include "node/transportNegotiator.h"
#include "node/nodeInboxNW.h"
#include "node/poolTask.h"
#include "node/quicCarrier.h"
#include "node/tlsPinningDelegate.h"
#include "peer/http3Listener.h"
#include "peer/peerServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace quillmer;
using namespace std::chrono_literals;

namespace {

NodeTransport transport(const QString& name, qint64 priority, const QString& endpoint)
{
    NodeTransport t;
    t.name = name;
    t.priority = priority;
    t.endpoint = endpoint;
    return t;
}

NodeCapabilities offering(QList<NodeTransport> transports)
{
    NodeCapabilities capabilities;
    capabilities.transports = std::move(transports);
    return capabilities;
}

QStringList endpointsOf(const QList<NodeTransport>& transports)
{
    QStringList out;
    for (const auto& t : transports)
        out.append(t.endpoint);
    return out;
}

const QString noRsync = QStringLiteral("/nonexistent/rsync");

std::optional<QString> cachedName(const TransportNegotiator& negotiator, const QString& nodeKey)
{
    const std::optional<NodeTransport> cached = negotiator.cachedTransport(nodeKey);
    return cached ? std::optional(cached->name) : std::nullopt;
}

// A capabilities fetch that answers for the endpoints listed and records every call.
struct FakeNode {
    QStringList answering;
    QStringList calls;
};

QCoro::Task<bool> fakeFetch(FakeNode* node, QString base, QString transportName, double)
{
    node->calls.append(transportName + QLatin1Char('@') + base);
    if (!node->answering.contains(base))
        throw std::runtime_error("unreachable");
    co_return false;
}

TransportNegotiator::CapabilitiesFetch fetchFrom(FakeNode& node)
{
    return [&node](QString base, QString name, double timeout) { return fakeFetch(&node, base, name, timeout); };
}

TEST(TransportCandidates, OrderByPreferenceThenPriorityKeepingTheNodesOrder)
{
    const auto mixed = offering({transport("sftp", 0, "s"), transport("http2", 5, "h"), transport("quic", 9, "q")});
    EXPECT_EQ(endpointsOf(TransportNegotiator::sortedCandidates(mixed)), QStringList({"q", "h", "s"}));
    EXPECT_EQ(endpointsOf(TransportNegotiator::sortedCandidates(mixed, noRsync)), QStringList({"q", "h"}));

    const auto twoQuic = offering(
        {transport("quic", 2, "q2"), transport("quic", 1, "q1"), transport("quic", 1, "q1b")});
    EXPECT_EQ(endpointsOf(TransportNegotiator::sortedCandidates(twoQuic)), QStringList({"q1", "q1b", "q2"}));

    const auto foreign = offering({transport("HTTP2", 0, "a"), transport("http/2", 0, "b"), transport("tcp", 0, "c")});
    EXPECT_TRUE(TransportNegotiator::sortedCandidates(foreign).isEmpty());
    EXPECT_TRUE(TransportNegotiator::sortedCandidates(NodeCapabilities()).isEmpty());
}

TEST(TransportNegotiation, ProbesInOrderAndTrustsTheCachedChoice)
{
    TransportNegotiator negotiator;
    FakeNode node{{"h"}, {}};
    const auto both = offering({transport("http2", 0, "h"), transport("quic", 0, "q")});

    auto chosen = QCoro::waitFor(negotiator.negotiate("n1", both, fetchFrom(node)));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "http2");
    EXPECT_EQ(node.calls, QStringList({"quic@q", "http2@h"}));

    // Cached: no probe, even though quic would now answer.
    node.answering.append("q");
    node.calls.clear();
    chosen = QCoro::waitFor(negotiator.negotiate("n1", both, fetchFrom(node)));
    EXPECT_EQ(chosen->name, "http2");
    EXPECT_TRUE(node.calls.isEmpty());

    // The link probe's choice is trusted the same way; forgetting it brings the probes back.
    const auto probed = QCoro::waitFor(negotiator.probeAll("n1", both, fetchFrom(node), 1.0));
    EXPECT_EQ(probed.chosen, 0);
    node.calls.clear();
    EXPECT_EQ(QCoro::waitFor(negotiator.negotiate("n1", both, fetchFrom(node)))->name, "quic");
    EXPECT_TRUE(node.calls.isEmpty());
    negotiator.forget("n1");
    EXPECT_EQ(QCoro::waitFor(negotiator.negotiate("n1", both, fetchFrom(node)))->name, "quic");
    EXPECT_EQ(node.calls, QStringList({"quic@q"}));

    // Nothing answers: none, and the cached choice stays; probeAll then forgets it.
    node.answering.clear();
    EXPECT_FALSE(QCoro::waitFor(negotiator.negotiate("n2", both, fetchFrom(node))));
    EXPECT_EQ(cachedName(negotiator, "n1"), "quic");
    const auto results = QCoro::waitFor(negotiator.probeAll("n1", both, fetchFrom(node), 1.0));
    ASSERT_EQ(results.results.size(), 2);
    EXPECT_FALSE(results.results[0].ok);
    EXPECT_EQ(results.results[0].detail, "unreachable");
    EXPECT_GE(results.results[0].latencyMs, 0);
    EXPECT_EQ(results.chosen, std::nullopt);
    EXPECT_FALSE(cachedName(negotiator, "n1"));
}

// A node behind a QUIC carrier: "q" answers only over the carrier's fall-back, "h" over TCP,
// "dead" not at all; QUIC to the node is blocked for a while, until now, or not at all.
QCoro::Task<bool> fallbackFetch(QStringList answering, QString base, QString, double)
{
    if (!answering.contains(base))
        throw std::runtime_error("unreachable");
    co_return base == QLatin1String("q");
}

TEST(TransportNegotiation, QuicThatOnlyTcpAnsweredIsTheLastResortAndItsChoiceLastsAsLongAsTheBlock)
{
    enum class Block { none, endsNow, anHour };
    const struct {
        const char* name;
        QList<NodeTransport> offered;
        QStringList answering;
        Block block;
        const char* chosen;
        bool remembered;
    } cases[] = {
        {"http2 answers while QUIC is blocked for a while",
         {transport("quic", 0, "q"), transport("http2", 0, "h")},
         {"q", "h"},
         Block::anHour,
         "http2",
         true},
        {"http2 answers, QUIC's block is over",
         {transport("quic", 0, "q"), transport("http2", 0, "h")},
         {"q", "h"},
         Block::endsNow,
         "http2",
         false},
        {"only quic offered", {transport("quic", 0, "q")}, {"q"}, Block::anHour, "quic", true},
        {"http2 offered but down",
         {transport("quic", 0, "q"), transport("http2", 0, "dead")},
         {"q"},
         Block::anHour,
         "quic",
         true},
        {"only the fall-back answered, no block known", {transport("quic", 0, "q")}, {"q"}, Block::none, "quic", false},
        {"QUIC and its fall-back failed, the block is over",
         {transport("quic", 0, "dead"), transport("http2", 0, "h")},
         {"h"},
         Block::endsNow,
         "http2",
         false},
        {"quic failed without a block (the node refused it)",
         {transport("quic", 0, "dead"), transport("http2", 0, "h")},
         {"h"},
         Block::none,
         "http2",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList answering = c.answering;
        const TransportNegotiator::CapabilitiesFetch fetch = [answering](QString base, QString name, double timeout) {
            return fallbackFetch(answering, std::move(base), std::move(name), timeout);
        };
        const Block block = c.block;
        const TransportNegotiator::QuicBlock quicBlock =
            [block](const QString&) -> std::optional<std::chrono::steady_clock::time_point> {
            if (block == Block::none)
                return std::nullopt;
            return std::chrono::steady_clock::now() + (block == Block::anHour ? std::chrono::hours(1) : 0h);
        };
        TransportNegotiator negotiator(noRsync);
        const auto chosen = QCoro::waitFor(negotiator.negotiate("n", offering(c.offered), fetch, quicBlock));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->name, c.chosen);
        EXPECT_EQ(cachedName(negotiator, "n"), c.remembered ? std::optional<QString>(c.chosen) : std::nullopt);
        // The link probe chooses and remembers the same. A quic transport that only TCP answered
        // is a transport that answered, and says so.
        negotiator.forget("n");
        const auto probed = QCoro::waitFor(negotiator.probeAll("n", offering(c.offered), fetch, 1.0, quicBlock));
        ASSERT_TRUE(probed.chosen);
        EXPECT_EQ(probed.results[*probed.chosen].transport.name, c.chosen);
        EXPECT_EQ(cachedName(negotiator, "n"), c.remembered ? std::optional<QString>(c.chosen) : std::nullopt);
        const auto& quic = probed.results.first();
        EXPECT_EQ(quic.detail == TransportNegotiator::quicOverTcpDetail, answering.contains("q"));
        EXPECT_EQ(quic.overTcp, answering.contains("q"));
        EXPECT_EQ(quic.ok, answering.contains("q"));
    }
}

TEST(TransportNegotiation, QuicThatOnlyTcpAnsweredComesBeforeSftp)
{
    // Chunks over HTTPS to the node's "quic" endpoint rank above rsync: with no "http2" answering,
    // the reachable sftp endpoint is not taken, by negotiate() nor by the link probe.
    TransportNegotiator negotiator;
    QTcpServer sshd;
    ASSERT_TRUE(sshd.listen(QHostAddress::LocalHost));
    const QString sftp = QStringLiteral("sftp://127.0.0.1:%1/inbox").arg(sshd.serverPort());
    const auto offered = offering(
        {transport("sftp", 0, sftp), transport("http2", 0, "dead"), transport("quic", 0, "q")});
    const TransportNegotiator::CapabilitiesFetch fetch = [](QString base, QString name, double timeout) {
        return fallbackFetch({"q"}, std::move(base), std::move(name), timeout);
    };
    const TransportNegotiator::QuicBlock anHour = [](const QString&) {
        return std::optional(std::chrono::steady_clock::now() + 1h);
    };
    const auto chosen = QCoro::waitFor(negotiator.negotiate("n", offered, fetch, anHour));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "quic");

    negotiator.forget("n");
    const auto probed = QCoro::waitFor(negotiator.probeAll("n", offered, fetch, 1.0, anHour));
    ASSERT_EQ(probed.results.size(), 3);
    EXPECT_EQ(probed.results[2].transport.name, "sftp");
    EXPECT_TRUE(probed.results[2].ok);
    EXPECT_EQ(probed.chosen, 0);
    EXPECT_EQ(cachedName(negotiator, "n"), "quic");
}

// What is remembered is the candidate that answered, not its name, and for as long after the
// link probe as after a negotiation on the same answers.
TEST(TransportNegotiation, TheRememberedChoiceIsTheCandidateThatAnsweredForAsLongAsNegotiationWouldKeepIt)
{
    const auto twoQuic = offering({transport("quic", 0, "q1"), transport("quic", 0, "q2")});
    TransportNegotiator negotiator(noRsync);
    FakeNode secondAnswers{{"q2"}, {}};
    for (const bool byProbe : {false, true}) {
        SCOPED_TRACE(byProbe ? "chosen by the link probe" : "chosen by a negotiation");
        negotiator.forget("n");
        if (byProbe)
            EXPECT_EQ(QCoro::waitFor(negotiator.probeAll("n", twoQuic, fetchFrom(secondAnswers), 1.0)).chosen, 1);
        else
            EXPECT_EQ(QCoro::waitFor(negotiator.negotiate("n", twoQuic, fetchFrom(secondAnswers)))->endpoint, "q2");
        secondAnswers.calls.clear();
        for (int upload = 0; upload < 2; ++upload)
            EXPECT_EQ(QCoro::waitFor(negotiator.negotiate("n", twoQuic, fetchFrom(secondAnswers)))->endpoint, "q2");
        EXPECT_TRUE(secondAnswers.calls.isEmpty()) << secondAnswers.calls.join(u' ').toStdString();
    }

    // The first endpoint answers over QUIC; QUIC to the second is blocked, a block that is over
    // by now. Negotiation never probes the second, so its block does not limit the choice, after
    // a negotiation or after a probe.
    FakeNode firstAnswers{{"q1"}, {}};
    const TransportNegotiator::QuicBlock secondBlocked =
        [](const QString& endpoint) -> std::optional<std::chrono::steady_clock::time_point> {
        if (endpoint == u"q2")
            return std::chrono::steady_clock::now();
        return std::nullopt;
    };
    negotiator.forget("n");
    EXPECT_EQ(QCoro::waitFor(negotiator.negotiate("n", twoQuic, fetchFrom(firstAnswers), secondBlocked))->endpoint,
              "q1");
    EXPECT_EQ(negotiator.cachedTransport("n"), twoQuic.transports->first());
    negotiator.forget("n");
    const auto probed = QCoro::waitFor(negotiator.probeAll("n", twoQuic, fetchFrom(firstAnswers), 1.0, secondBlocked));
    ASSERT_EQ(probed.results.size(), 2);
    EXPECT_EQ(probed.chosen, 0);
    EXPECT_EQ(negotiator.cachedTransport("n"), twoQuic.transports->first());
}

// A fetch that answers only after the event loop has turned a few times.
QCoro::Task<bool> slowFetch(QString, QString, double)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    co_await qCoro(timer).waitForTimeout();
    co_return false;
}

QCoro::Task<> negotiateOnce(TransportNegotiator* negotiator, NodeCapabilities capabilities, bool* chosen)
{
    auto negotiating = negotiator->negotiate(QStringLiteral("n"), capabilities,
                                             TransportNegotiator::CapabilitiesFetch(slowFetch));
    const std::optional<NodeTransport> transport = co_await std::move(negotiating);
    *chosen = transport.has_value();
}

QCoro::Task<> probeAllOnce(TransportNegotiator* negotiator, NodeCapabilities capabilities, bool* answered)
{
    auto probing = negotiator->probeAll(QStringLiteral("n"), capabilities,
                                        TransportNegotiator::CapabilitiesFetch(slowFetch), 1.0);
    const TransportNegotiator::Probes probes = co_await std::move(probing);
    *answered = probes.results.size() == 1 && probes.results.first().ok;
}

// The negotiator's owner may go while a probe waits (the client quits mid-negotiation); the probe
// finishing afterwards must not touch the negotiator.
TEST(TransportNegotiation, AProbeFinishingAfterTheNegotiatorIsGoneTouchesNothingOfIt)
{
    auto negotiator = std::make_unique<TransportNegotiator>(noRsync);
    const auto one = offering({transport("http2", 0, "h")});
    bool negotiated = false;
    bool probed = false;
    negotiateOnce(negotiator.get(), one, &negotiated);
    probeAllOnce(negotiator.get(), one, &probed);
    negotiator.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return negotiated && probed; }, 5000));
}

TEST(TransportNegotiation, AStaleCachedChoiceIsProbedAgain)
{
    TransportNegotiator negotiator;
    FakeNode node{{"s"}, {}};
    QTcpServer sshd;
    ASSERT_TRUE(sshd.listen(QHostAddress::LocalHost));
    const QString sftp = QStringLiteral("sftp://127.0.0.1:%1/inbox").arg(sshd.serverPort());
    // Only sftp answers at first, so it is cached.
    auto chosen = QCoro::waitFor(
        negotiator.negotiate("n", offering({transport("sftp", 0, sftp), transport("quic", 0, "q")}), fetchFrom(node)));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "sftp");

    // The node no longer offers sftp: quic is probed, then http2, and the first answer sticks.
    node.answering = {"h"};
    node.calls.clear();
    chosen = QCoro::waitFor(
        negotiator.negotiate("n", offering({transport("http2", 0, "h"), transport("quic", 0, "q")}), fetchFrom(node)));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "http2");
    EXPECT_EQ(node.calls, QStringList({"quic@q", "http2@h"}));
    EXPECT_EQ(cachedName(negotiator, "n"), "http2");
}

TEST(TransportNegotiation, SftpIsProbedByATcpConnection)
{
    FakeNode node;
    QTcpServer sshd;
    ASSERT_TRUE(sshd.listen(QHostAddress::LocalHost));
    const quint16 port = sshd.serverPort();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    struct Case {
        QString endpoint;
        QString rsync;
        bool ok;
        QString detail;
    };
    const QString invalid = QStringLiteral("rsync 不可用或 endpoint 无效");
    const Case cases[] = {
        {QStringLiteral("sftp://u@127.0.0.1:%1/x").arg(port), TransportNegotiator::defaultRsyncPath, true,
         QStringLiteral("TCP 127.0.0.1:%1").arg(port)},
        {QStringLiteral("sftp://127.0.0.1:%1/x").arg(closedPort), TransportNegotiator::defaultRsyncPath, false,
         QStringLiteral("TCP 127.0.0.1:%1 不可达").arg(closedPort)},
        {QStringLiteral("sftp://127.0.0.1:%1/x").arg(port), noRsync, false, invalid},
        {QStringLiteral("sftp://127.0.0.1:70000/x"), TransportNegotiator::defaultRsyncPath, false, invalid},
        {QStringLiteral("/just/a/path"), TransportNegotiator::defaultRsyncPath, false, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint.toStdString());
        const auto [ok, detail] = QCoro::waitFor(
            TransportNegotiator::probeDetailed(transport("sftp", 0, c.endpoint), fetchFrom(node), 2.0, c.rsync));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(detail, c.detail);
    }
    // Without a port the probe goes to 22.
    const auto [ok22, detail22] = QCoro::waitFor(
        TransportNegotiator::probeDetailed(transport("sftp", 0, "sftp://127.0.0.1/x"), fetchFrom(node), 1.0));
    EXPECT_TRUE(detail22->startsWith(QStringLiteral("TCP 127.0.0.1:22"))) << detail22->toStdString();
    EXPECT_TRUE(node.calls.isEmpty());

    const auto [okOther, detailOther] = QCoro::waitFor(
        TransportNegotiator::probeDetailed(transport("ftp", 0, "x"), fetchFrom(node), 1.0));
    EXPECT_FALSE(okOther);
    EXPECT_EQ(detailOther, QStringLiteral("不支持的传输 ftp"));
}

// The node client's capabilities fetch as the negotiator sees it: "quic" through the HTTP/3
// carrier (with its TCP fallback), anything else through the HTTP/1.1 client.
NodeCarrier::Reply capabilitiesReply(QuicCarrier* carrier, TLSPinningDelegate* pins, const QString& base,
                                     const QString& transportName, double timeout)
{
    NodeRequest request;
    request.url = QUrl(base + QStringLiteral("/v1/mac-inbox/capabilities"));
    request.timeout = std::chrono::milliseconds(qint64(timeout * 1000));
    if (transportName == QLatin1String("quic"))
        return carrier->send(request, *pins, nullptr);
    const auto response = NodeInboxNW::request(request.url, QString::fromUtf8(request.methodOrGet()), {}, std::nullopt,
                                               timeout);
    return {response.status, response.body};
}

QCoro::Task<bool> fetchOverCarriers(QuicCarrier* carrier, TLSPinningDelegate* pins, QString base, QString transportName,
                                    double timeout)
{
    auto exchange = runOnPool(QThreadPool::globalInstance(),
                              std::bind(capabilitiesReply, carrier, pins, base, transportName, timeout));
    const NodeCarrier::Reply reply = co_await std::move(exchange);
    if (reply.status >= 400)
        throw std::runtime_error("capabilities failed");
    co_return reply.overFallback;
}

class NegotiationWithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.listen();
        server.route("GET", QStringLiteral("/v1/mac-inbox/capabilities"), [](const peer::PeerRequest&) {
            return peer::PeerReply::json(200, {{QStringLiteral("ok"), true}});
        });
    }
    // The probes ran TLS on pool threads; ending those threads frees OpenSSL's per-thread state,
    // which would otherwise still be held when the process exits.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }
    TransportNegotiator::CapabilitiesFetch fetch()
    {
        return [this](QString base, QString name, double timeout) {
            return fetchOverCarriers(&carrier, &pins, base, name, timeout);
        };
    }
    TransportNegotiator::QuicBlock quicBlock()
    {
        return [this](const QString& endpoint) { return carrier.quicBlockedUntil(QUrl(endpoint)); };
    }
    QString versionOfLastRequest() const { return QString::fromLatin1(server.requests().constLast().version); }

    peer::PeerServer server;
    QuicCarrier carrier{std::chrono::milliseconds(500)};
    TLSPinningDelegate pins;
    TransportNegotiator negotiator;
};

TEST_F(NegotiationWithSimulator, QuicWinsWhenTheNodeListensOnUdp)
{
    peer::Http3Listener listener(server);
    listener.listen(server.port());
    const auto caps = offering({transport("http2", 0, server.baseUrl()), transport("quic", 0, server.baseUrl())});
    const auto chosen = QCoro::waitFor(negotiator.negotiate("node", caps, fetch()));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "quic");
    EXPECT_EQ(versionOfLastRequest(), "HTTP/3");
}

TEST_F(NegotiationWithSimulator, WithItsUdpPortClosedQuicIsNotChosenAndTheNextTransportWins)
{
    // UDP closed, TCP open at the quic endpoint: the quic probe falls back to HTTPS on TCP and
    // gets its answer there, which proves TCP, not QUIC. The node is labelled http2, for as long
    // as the carrier skips QUIC there.
    const auto caps = offering({transport("http2", 0, server.baseUrl()), transport("quic", 0, server.baseUrl())});
    auto chosen = QCoro::waitFor(negotiator.negotiate("open", caps, fetch(), quicBlock()));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "http2");
    EXPECT_EQ(cachedName(negotiator, "open"), "http2");
    EXPECT_EQ(versionOfLastRequest(), "HTTP/1.1");
    EXPECT_TRUE(carrier.quicBlockedUntil(QUrl(server.baseUrl())));
    // The link probe says how quic answered, and chooses http2 as well.
    const auto probed = QCoro::waitFor(negotiator.probeAll("open", caps, fetch(), 3.0, quicBlock()));
    ASSERT_EQ(probed.results.size(), 2);
    EXPECT_EQ(probed.results[0].transport.name, "quic");
    EXPECT_TRUE(probed.results[0].ok);
    EXPECT_TRUE(probed.results[0].overTcp);
    EXPECT_EQ(probed.results[0].detail, TransportNegotiator::quicOverTcpDetail);
    EXPECT_TRUE(probed.results[1].ok);
    EXPECT_EQ(probed.chosen, 1);
    EXPECT_EQ(cachedName(negotiator, "open"), "http2");

    // The same over a fall-back when only quic is offered: quic is chosen, and TCP carries it.
    const auto quicOnly = offering({transport("quic", 0, server.baseUrl())});
    chosen = QCoro::waitFor(negotiator.negotiate("quic-only", quicOnly, fetch(), quicBlock()));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "quic");
    EXPECT_EQ(cachedName(negotiator, "quic-only"), "quic");
    EXPECT_EQ(versionOfLastRequest(), "HTTP/1.1");

    // Nothing at the quic endpoint at all: negotiation falls to http2 and remembers it.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("https://127.0.0.1:%1").arg(gone.serverPort());
    gone.close();
    const auto deadQuic = offering({transport("quic", 0, dead), transport("http2", 0, server.baseUrl())});
    const auto results = QCoro::waitFor(negotiator.probeAll("dead", deadQuic, fetch(), 3.0, quicBlock()));
    ASSERT_EQ(results.results.size(), 2);
    EXPECT_FALSE(results.results[0].ok);
    EXPECT_TRUE(results.results[1].ok);
    EXPECT_EQ(results.chosen, 1);
    EXPECT_EQ(cachedName(negotiator, "dead"), "http2");
}

} // namespace
