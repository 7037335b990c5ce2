/*
 * Checks the text a link probe produces: the title of a single row and the whole plain-text
 * report. Rows come from item(), and each test sets only the fields whose effect it looks for, so
 * a field left alone stands for an absent value. The reports are compared as complete strings,
 * which makes line order, spacing and the missing final newline part of the contract.
 */
#include "model/linkProbeReport.h"

#include "jsonFixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// Leaves ok, latency, selection and detail at their defaults, so a test shows the effect of each
// by setting it.
LinkProbeItem item(const char* kind, const char* name)
{
    LinkProbeItem i;
    i.id = QStringLiteral("row");
    i.kind = QString::fromUtf8(kind);
    i.name = QString::fromUtf8(name);
    i.endpoint = QStringLiteral("https://n1.example:8443");
    return i;
}

} // namespace

TEST(LinkProbeReport, ItemTitlesPrefixTheKnownKindsExactly)
{
    // Kinds match by exact case, so "Control" gets no prefix. Transport names ignore case: "HTTP2"
    // and "Http/2" both become HTTP/2, and other names are upper-cased. Nothing is trimmed, so "
    // quic" keeps its space.
    struct Case {
        const char* kind;
        const char* name;
        const char* title;
    } cases[] = {
        {"control", "api.example", "控制面 · api.example"},
        {"Control", "api.example", "api.example"},
        {"transport", "quic", "传输 · QUIC"},
        {"transport", "HTTP2", "传输 · HTTP/2"},
        {"transport", "Http/2", "传输 · HTTP/2"},
        {"transport", "sftp", "传输 · SFTP"},
        {"transport", "rsync", "传输 · RSYNC"},
        {"transport", " quic", "传输 ·  QUIC"},
        {"ticket_endpoint", "primary", "ticket · primary"},
        {"dns", "n1", "n1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item(c.kind, c.name).title(), QString::fromUtf8(c.title)) << c.title;
}

TEST(LinkProbeReport, BareFailedReportHasSixLinesWithDashesForAbsentValues)
{
    LinkProbeReport report;
    // 08:03:09 at UTC+8 is 00:03:09 in UTC, which is how the report prints it whatever zone the
    // value carries.
    report.probedAt = QDateTime(QDate(2024, 5, 1), QTime(8, 3, 9), QTimeZone(8 * 3600));
    report.controlURL = QStringLiteral("https://api.example");
    report.summary = QStringLiteral("控制面不可达");

    EXPECT_EQ(report.plainTextReport(),
              QStringLiteral("quillmer 上传链路报告\n"
                             "time=2024-05-01 00:03:09 +0000\n"
                             "ok=false node=—\n"
                             "selected=— @ —\n"
                             "summary=控制面不可达\n"
                             "---"));
}

TEST(LinkProbeReport, FullReportListsEveryRowWithLatencySelectionAndDetail)
{
    LinkProbeReport report;
    report.ok = true;
    report.probedAt = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    report.nodeId = QStringLiteral("east-1");
    report.selectedTransport = QStringLiteral("quic");
    // Present but empty, so the report prints nothing after the @, where an absent endpoint gives
    // a dash.
    report.selectedEndpoint = QString();
    report.tlsFingerprintPrefix = QStringLiteral("ab12cd34");
    report.summary = QStringLiteral("QUIC 可用");
    report.error = QStringLiteral("sftp 超时");

    LinkProbeItem control = item("control", "api");
    control.ok = true;
    // Zero is a measured latency and prints as 0ms; only an absent one becomes a dash, as in the
    // sftp row.
    control.latencyMs = 0;
    control.role = QStringLiteral("not shown");
    LinkProbeItem quic = item("transport", "quic");
    quic.ok = true;
    quic.latencyMs = 42;
    quic.selected = true;
    // An empty detail adds no line of its own below the row.
    quic.detail = QString();
    LinkProbeItem sftp = item("transport", "sftp");
    // The detail's own three leading spaces are kept behind the report's indent of two, hence five
    // in the expected text.
    sftp.detail = QStringLiteral("   connect: timed out");
    report.items = {control, quic, sftp};

    EXPECT_EQ(report.plainTextReport(),
              QStringLiteral("quillmer 上传链路报告\n"
                             "time=2024-12-31 23:59:59 +0000\n"
                             "ok=true node=east-1\n"
                             "selected=quic @ \n"
                             "tls_pin=ab12cd34…\n"
                             "summary=QUIC 可用\n"
                             "error=sftp 超时\n"
                             "---\n"
                             "[OK] 控制面 · api https://n1.example:8443 0ms\n"
                             "[OK] 传输 · QUIC https://n1.example:8443 42ms [SELECTED]\n"
                             "[FAIL] 传输 · SFTP https://n1.example:8443 —\n"
                             "     connect: timed out"));
}
