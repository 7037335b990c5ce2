#include "upload/linkProbeBuilder.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);

NodeTransport transport(const char* name, const char* endpoint)
{
    NodeTransport t;
    t.name = QString::fromUtf8(name);
    t.endpoint = QString::fromUtf8(endpoint);
    return t;
}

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
    const LinkProbeItem& unnamed = report.items.last();
    EXPECT_EQ(unnamed.name, u"endpoint");
    EXPECT_EQ(unnamed.id, u"ticket||https://x.example");
}

TEST(LinkProbeBuilderTest, AFailingBaseThenAnAnsweringOneSelectsTheFirstAnsweringTransport)
{
    const QString first = QStringLiteral("https://down.example");
    const QString second = QStringLiteral("http://n7.example:8080");
    const NodeCapabilities caps = capabilities();

    LinkProbeBuilder builder;
    builder.addFailedBase(first, 8004, QStringLiteral("连接超时"));
    builder.addAnsweringBase(second, -3, caps);
    builder.addTransportResult(second, caps.transports->at(0), false, 3000, QStringLiteral("UDP 不通"));
    builder.addTransportResult(second, caps.transports->at(1), true, 12, std::nullopt);
    builder.addTransportResult(second, transport("sftp", "sftp://n7:22"), true, 4, std::nullopt);
    builder.addUnsupportedTransports(second, caps,
                                     {QStringLiteral("quic"), QStringLiteral("http2"), QStringLiteral("sftp")});

    const LinkProbeReport report = builder.finish(now, QStringLiteral("node-7"),
                                                  QStringLiteral("https://ticket.example"), {first, second});

    ASSERT_EQ(report.items.size(), 6);
    EXPECT_EQ(report.items[0],
              (LinkProbeItem{QStringLiteral("control|") + first, QStringLiteral("control"), QStringLiteral("control"),
                             first, QStringLiteral("control"), false, 8004, QStringLiteral("连接超时"), false}));
    EXPECT_EQ(report.items[1].latencyMs, 0);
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
    EXPECT_EQ(report.summary, u"就绪：节点直连 · HTTP/2（QLUP/1） · https://n7:8443（12ms）；可用传输 2 条");
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.nodeId, u"node-7");
}

TEST(LinkProbeBuilderTest, NothingAnsweringCountsFailedControlPlanesAndFallsBackToAControlURL)
{
    const QString base = QStringLiteral("https://n7.example");
    NodeCapabilities caps = capabilities();
    caps.tls_fingerprint_sha256 = QStringLiteral("short");

    LinkProbeBuilder builder;
    builder.addAnsweringBase(base, 5, caps);
    builder.addTransportResult(base, caps.transports->at(0), false, 3000, std::nullopt);
    builder.addTransportResult(base, caps.transports->at(1), false, 3000, std::nullopt);

    const QString expected = QStringLiteral("无可用传输链路（控制面失败 0 / 候选 1）");
    LinkProbeReport report = builder.finish(now, std::nullopt, std::nullopt, {base});
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.summary, expected);
    EXPECT_EQ(report.error, expected);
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
    EXPECT_EQ(report.items[0].latencyMs, std::nullopt);
}

TEST(LinkProbeBuilderTest, ASelectedTransportWithoutLatencyShowsADash)
{
    LinkProbeBuilder builder;
    builder.addTransportResult(QStringLiteral("https://n"), transport("SFTP", "sftp://n:22"), true, std::nullopt,
                               std::nullopt);
    EXPECT_EQ(builder.finish(now, std::nullopt, std::nullopt, {QStringLiteral("https://n")}).summary,
              u"就绪：节点直连 · SFTP（QLUP/1） · sftp://n:22（—）；可用传输 1 条");
}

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
