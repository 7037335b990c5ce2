/*
 * Feeds LinkProbeBuilder hand-made probe outcomes and checks the report it makes, with no network
 * involved. A test adds ticket endpoints, control bases or transport results, and `finish` turns
 * them into rows, a verdict and a summary. Rows come out in the order they were added, which is
 * why the tests address them by index. The texts shown to users are compared in full, so a change
 * of wording has to be made here too.
 */
#include "upload/linkProbeBuilder.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// A fixed time, so that `probedAt` can be compared exactly.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);

NodeTransport transport(const char* name, const char* endpoint)
{
    NodeTransport t;
    t.name = QString::fromUtf8(name);
    t.endpoint = QString::fromUtf8(endpoint);
    return t;
}

TransportChooser::ProbeResult probed(NodeTransport transport, bool ok, qint64 latencyMs,
                                     std::optional<QString> detail = std::nullopt, bool overTcp = false)
{
    return {std::move(transport), ok, latencyMs, std::move(detail), overTcp};
}

// The order matters: tests take quic as transport 0 and http2 as transport 1. The fingerprint is
// longer than twelve characters, so that its shortening shows.
NodeCapabilities capabilities()
{
    NodeCapabilities caps;
    caps.node_id = QStringLiteral("node-7");
    caps.server_version = QStringLiteral("2.4.1");
    caps.tls_fingerprint_sha256 = QStringLiteral("0123456789abcdef0123456789abcdef");
    caps.transports = QList<NodeTransport>{transport("quic", "https://n7:9443"), transport("http2", "https://n7:8443"),
                                           transport("webdav", "https://n7:8000")};
    return caps;
}

TEST(LinkProbeBuilderTest, ListsTicketEndpointsTrimmedWithTheirCandidateRole)
{
    const struct {
        const char* name;
        const char* role;
        const char* url;
        const char* endpoint;
        const char* detail;
    } cases[] = {
        {"mgmt", "control", "  https://c.example/api/ ", "https://c.example/api", "控制面候选"},
        {"data", "transport", "https://d.example", "https://d.example", "传输面候选"},
        {"quic", "", "https://q.example:9443", "https://q.example:9443", "传输面候选"},
        {"edge", "", "https://e.example", "https://e.example", "控制面候选"},
        {"both", "control+transport", "https://b.example", "https://b.example", "控制面候选"},
    };
    LinkProbeBuilder builder;
    for (const auto& c : cases)
        builder.addTicketEndpoint(QString::fromUtf8(c.name), QString::fromUtf8(c.role), QString::fromUtf8(c.url));
    // A URL of blanks only gives no row, while a missing name still does: five cases plus the
    // unnamed one make six rows.
    builder.addTicketEndpoint(QStringLiteral("blank"), QStringLiteral("control"), QStringLiteral("   "));
    builder.addTicketEndpoint(QString(), QString(), QStringLiteral("https://x.example"));

    const LinkProbeReport report = builder.finish(now, std::nullopt, std::nullopt, {});
    ASSERT_EQ(report.items.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const LinkProbeItem& item = report.items.at(qsizetype(i));
        EXPECT_EQ(item.kind, u"ticket_endpoint");
        EXPECT_EQ(item.endpoint, QString::fromUtf8(cases[i].endpoint));
        EXPECT_EQ(item.id, QStringLiteral("ticket|") + QString::fromUtf8(cases[i].name) + u'|' + item.endpoint);
        EXPECT_EQ(item.detail, QString::fromUtf8(cases[i].detail)) << cases[i].name;
        EXPECT_EQ(item.role, *cases[i].role ? std::optional(QString::fromUtf8(cases[i].role)) : std::nullopt);
        EXPECT_TRUE(item.ok);
    }
    // The name shown falls back to "endpoint", but the id keeps the empty name, hence the two bars
    // in a row.
    const LinkProbeItem& unnamed = report.items.last();
    EXPECT_EQ(unnamed.name, u"endpoint");
    EXPECT_EQ(unnamed.id, u"ticket||https://x.example");
}

// Six rows come out: two control bases, three probed transports and one skipped. The control URL
// is the base that answered, ahead of the ticket's URL and of the base listed first.
TEST(LinkProbeBuilderTest, AFailingBaseThenAnAnsweringOneSelectsTheTransportChosenThere)
{
    const QString first = QStringLiteral("https://down.example");
    const QString second = QStringLiteral("http://n7.example:8080");
    const NodeCapabilities caps = capabilities();

    LinkProbeBuilder builder;
    builder.addFailedBase(first, 8004, QStringLiteral("连接超时"));
    // A negative latency is raised to 0 in the row.
    builder.addAnsweringBase(second, -3, caps);
    // The closing 1 is the index of the chosen result, http2. sftp answers faster (4 ms against
    // 12) and must still not be selected: the index decides, not the latency.
    builder.addTransportResults(
        second,
        {{probed(caps.transports->at(0), false, 3000, QStringLiteral("UDP 不通")),
          probed(caps.transports->at(1), true, 12), probed(transport("sftp", "sftp://n7:22"), true, 4)},
         1});
    // Of the node's three transports only webdav is outside this set, so it alone gets a skipped
    // row, with "skip" in its id in place of the endpoint.
    builder.addUnsupportedTransports(second, caps,
                                     {QStringLiteral("quic"), QStringLiteral("http2"), QStringLiteral("sftp")});

    const LinkProbeReport report = builder.finish(now, QStringLiteral("node-7"),
                                                  QStringLiteral("https://ticket.example"), {first, second});

    ASSERT_EQ(report.items.size(), 6);
    EXPECT_EQ(report.items[0],
              (LinkProbeItem{QStringLiteral("control|") + first, QStringLiteral("control"), QStringLiteral("control"),
                             first, QStringLiteral("control"), false, 8004, QStringLiteral("连接超时"), false}));
    EXPECT_EQ(report.items[1].latencyMs, 0);
    // The pin is the first twelve characters of the fingerprint, and the closing note is there
    // because this base is plain HTTP.
    EXPECT_EQ(report.items[1].detail, u"node=node-7 · ver=2.4.1 · pin=0123456789ab… · 明文mgmt兜底");
    EXPECT_EQ(report.items[2].id, QStringLiteral("transport|") + second + QStringLiteral("|quic|https://n7:9443"));
    EXPECT_FALSE(report.items[2].selected);
    EXPECT_TRUE(report.items[3].selected);
    EXPECT_FALSE(report.items[4].selected);
    EXPECT_EQ(report.items[5].id, QStringLiteral("transport|") + second + QStringLiteral("|webdav|skip"));
    EXPECT_EQ(report.items[5].detail, u"本机不支持（已跳过）");
    EXPECT_FALSE(report.items[5].ok);

    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.controlURL, second);
    EXPECT_EQ(report.selectedTransport, u"http2");
    EXPECT_EQ(report.selectedEndpoint, u"https://n7:8443");
    EXPECT_EQ(report.tlsFingerprintPrefix, u"0123456789ab");
    // The two usable transports are http2 and sftp; the failed quic and the skipped webdav do not
    // count.
    EXPECT_EQ(report.summary, u"就绪：节点直连 · HTTP/2（QLUP/1） · https://n7:8443（12ms）；可用传输 2 条");
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.nodeId, u"node-7");
}

// A control plane counts as failed when the base itself gave no answer, not when the transports
// behind it fail. Hence 0 of 1 for the base that answered, and 1 of 1 for the invalid URL.
TEST(LinkProbeBuilderTest, NothingAnsweringCountsFailedControlPlanesAndFallsBackToAControlURL)
{
    const QString base = QStringLiteral("https://n7.example");
    NodeCapabilities caps = capabilities();
    caps.tls_fingerprint_sha256 = QStringLiteral("short");

    LinkProbeBuilder builder;
    builder.addAnsweringBase(base, 5, caps);
    builder.addTransportResults(
        base, {{probed(caps.transports->at(0), false, 3000), probed(caps.transports->at(1), false, 3000)}, {}});

    const QString expected = QStringLiteral("无可用传输链路（控制面失败 0 / 候选 1）");
    LinkProbeReport report = builder.finish(now, std::nullopt, std::nullopt, {base});
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.summary, expected);
    EXPECT_EQ(report.error, expected);
    // With no ticket URL given, the listed base is used; the second report below has one, and it
    // goes ahead of the listed base.
    EXPECT_EQ(report.controlURL, base);
    EXPECT_EQ(report.selectedTransport, std::nullopt);
    EXPECT_EQ(report.tlsFingerprintPrefix, std::nullopt); // shorter than twelve characters
    EXPECT_EQ(report.items[0].detail, u"node=node-7 · ver=2.4.1 · pin=short…");

    LinkProbeBuilder invalid;
    invalid.addInvalidBase(QStringLiteral("::bad"));
    report = invalid.finish(now, std::nullopt, QStringLiteral("https://ticket.example"), {QStringLiteral("::bad")});
    EXPECT_EQ(report.summary, u"无可用传输链路（控制面失败 1 / 候选 1）");
    EXPECT_EQ(report.controlURL, u"https://ticket.example");
    EXPECT_EQ(report.items[0].detail, u"无效控制面 URL");
    // Nothing was timed for an unusable URL, so the latency is absent rather than 0.
    EXPECT_EQ(report.items[0].latencyMs, std::nullopt);
}

// The row selected is the one the negotiation chose, which uploads use: not always the first that
// answered. A quic transport that only TCP answered counts as answering, and when it is chosen the
// summary names HTTPS on TCP, which carries its requests, as the task's own log does.
TEST(LinkProbeBuilderTest, SelectsTheChosenTransportNamedAfterWhatCarriesIt)
{
    const QString base = QStringLiteral("https://n7.example");
    const NodeTransport quic = transport("quic", "https://n7:9443");
    const NodeTransport http2 = transport("http2", "https://n7:8443");
    const NodeTransport sftp = transport("SFTP", "sftp://n7:22");
    const QString overTcp = TransportNegotiator::quicOverTcpDetail;
    // `transport` is the name reported, "http2" for quic over TCP. The count closing each summary
    // includes the one result of the second base added in the loop, so cases with two answers
    // expect 3 and those with one expect 2.
    const struct {
        const char* name;
        TransportChooser::Probes probes;
        qsizetype selectedRow;
        const char* transport;
        const char* summary;
    } cases[] = {
        {"quic over TCP and http2 answered: http2",
         {{probed(quic, true, 40, overTcp, true), probed(http2, true, 12)}, 1},
         1,
         "http2",
         "就绪：节点直连 · HTTP/2（QLUP/1） · https://n7:8443（12ms）；可用传输 3 条"},
        {"only quic over TCP answered",
         {{probed(quic, true, 40, overTcp, true), probed(http2, false, 3000, QStringLiteral("拒绝连接"))}, 0},
         0,
         "http2",
         "就绪：节点直连 · HTTP/2（QLUP/1） · https://n7:9443（40ms）；可用传输 2 条"},
        {"quic over TCP before sftp",
         {{probed(quic, true, 40, overTcp, true), probed(sftp, true, 4)}, 0},
         0,
         "http2",
         "就绪：节点直连 · HTTP/2（QLUP/1） · https://n7:9443（40ms）；可用传输 3 条"},
        {"quic over QUIC",
         {{probed(quic, true, 30), probed(http2, true, 12)}, 0},
         0,
         "quic",
         "就绪：节点直连 · QUIC/UDP（QLUP/1） · https://n7:9443（30ms）；可用传输 3 条"},
        {"sftp alone, in upper case",
         {{probed(sftp, true, 4)}, 0},
         0,
         "SFTP",
         "就绪：节点直连 · SFTP（QLUP/1） · sftp://n7:22（4ms）；可用传输 2 条"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkProbeBuilder builder;
        builder.addTransportResults(base, c.probes);
        // A second base's choice is not selected, the first base's stands; its transport counts
        // among those that answered.
        builder.addTransportResults(QStringLiteral("https://other.example"), {{probed(http2, true, 1)}, 0});
        const LinkProbeReport report = builder.finish(now, std::nullopt, std::nullopt, {base});
        // No control base is added here, so row i is result i of the first base, and the last row
        // is the second base's.
        ASSERT_EQ(report.items.size(), c.probes.results.size() + 1);
        for (qsizetype i = 0; i < report.items.size(); ++i)
            EXPECT_EQ(report.items[i].selected, i == c.selectedRow) << i;
        const LinkProbeItem& chosen = report.items[c.selectedRow];
        EXPECT_TRUE(chosen.ok);
        // The row keeps the name the node offered, "quic" even when TCP carried it;
        // `selectedTransport` and the summary are what say HTTP/2.
        EXPECT_EQ(chosen.name, c.probes.results[c.selectedRow].transport.name);
        EXPECT_EQ(chosen.detail, c.probes.results[c.selectedRow].detail);
        EXPECT_TRUE(report.ok);
        EXPECT_EQ(report.controlURL, base);
        EXPECT_EQ(report.selectedTransport, QString::fromUtf8(c.transport));
        EXPECT_EQ(report.selectedEndpoint, chosen.endpoint);
        EXPECT_EQ(report.summary, QString::fromUtf8(c.summary));
    }
}

// `endedEarly` needs no builder, since a probe that stops this soon has nothing to add: its report
// has no rows and no node id.
TEST(LinkProbeBuilderTest, AnEarlyEndCarriesItsTextAsSummaryAndError)
{
    const LinkProbeReport report = LinkProbeBuilder::endedEarly(now, QStringLiteral("无 upload ticket"));
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.probedAt, now);
    EXPECT_EQ(report.summary, u"无 upload ticket");
    EXPECT_EQ(report.error, u"无 upload ticket");
    EXPECT_TRUE(report.items.isEmpty());
    EXPECT_EQ(report.nodeId, std::nullopt);
}

} // namespace
} // namespace quillmer
