/*
 * Gathers rows for a link probe and sums them up in a report. The add methods append to one shared
 * list, so rows appear in the order of the calls. Along the way the builder remembers the first
 * selected transport, the first usable fingerprint prefix and a count of transports that answered.
 * finish reads this state without changing it, so it belongs after the last add call; endedEarly
 * needs no builder at all.
 */
#include "upload/linkProbeBuilder.h"

#include "upload/protocolTitle.h"

#include <algorithm>

namespace quillmer {

namespace {

constexpr qsizetype fingerprintPrefixLength = 12;

QString trimmedOfSlashes(QString text)
{
    while (text.startsWith(u'/'))
        text.remove(0, 1);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// Shared by the four outcomes of a base, so their rows differ only in ok, latency and detail.
// finish counts failures by the kind set here.
LinkProbeItem controlItem(const QString& base, bool ok, std::optional<qint64> latencyMs, const QString& detail)
{
    LinkProbeItem item;
    item.id = QStringLiteral("control|") + base;
    item.kind = QStringLiteral("control");
    item.name = QStringLiteral("control");
    item.endpoint = base;
    item.role = QStringLiteral("control");
    item.ok = ok;
    item.latencyMs = latencyMs;
    item.detail = detail;
    return item;
}

// A negative span is reported as 0.
qint64 wholeMs(qint64 elapsedMs)
{
    return std::max<qint64>(0, elapsedMs);
}

} // namespace

LinkProbeReport LinkProbeBuilder::endedEarly(const QDateTime& now, const QString& text)
{
    LinkProbeReport report;
    report.ok = false;
    report.probedAt = now;
    report.summary = text;
    report.error = text;
    return report;
}

void LinkProbeBuilder::addTicketEndpoint(const QString& name, const QString& role, const QString& url)
{
    const QString endpoint = trimmedOfSlashes(url.trimmed());
    if (endpoint.isEmpty())
        return;
    LinkProbeItem item;
    item.id = QStringLiteral("ticket|") + name + u'|' + endpoint;
    item.kind = QStringLiteral("ticket_endpoint");
    item.name = name.isEmpty() ? QStringLiteral("endpoint") : name;
    item.endpoint = endpoint;
    if (!role.isEmpty())
        item.role = role;
    // No request backs this value; the row only lists a candidate, and finish does not count it as
    // a control base.
    item.ok = true;
    // The role outranks the name: "control" gives a control candidate even for "quic", and any
    // other role a transport candidate. Without a role, "quic" is a transport candidate and the
    // rest are control candidates.
    if (role.toLower().contains(u"control"))
        item.detail = QStringLiteral("控制面候选");
    else if (name.toLower() == u"quic" || !role.isEmpty())
        item.detail = QStringLiteral("传输面候选");
    else
        item.detail = QStringLiteral("控制面候选");
    m_items.append(item);
}

void LinkProbeBuilder::addInvalidBase(const QString& base)
{
    m_items.append(controlItem(base, false, std::nullopt, QStringLiteral("无效控制面 URL")));
}

void LinkProbeBuilder::addFailedBase(const QString& base, qint64 elapsedMs, const QString& description)
{
    m_items.append(controlItem(base, false, wholeMs(elapsedMs), description));
}

void LinkProbeBuilder::addSkippedBase(const QString& base, const QString& reason)
{
    m_items.append(controlItem(base, false, std::nullopt, reason));
}

void LinkProbeBuilder::addAnsweringBase(const QString& base, qint64 elapsedMs, const NodeCapabilities& caps)
{
    const QString fingerprint = caps.tls_fingerprint_sha256.value_or(QString());
    // The first fingerprint of at least 12 characters wins, and later bases do not replace it. A
    // shorter one is still shown in its own row below.
    if (!m_fingerprintPrefix && fingerprint.size() >= fingerprintPrefixLength)
        m_fingerprintPrefix = fingerprint.left(fingerprintPrefixLength);

    QStringList parts;
    if (caps.node_id)
        parts << QStringLiteral("node=") + *caps.node_id;
    if (caps.server_version)
        parts << QStringLiteral("ver=") + *caps.server_version;
    if (!fingerprint.isEmpty())
        parts << QStringLiteral("pin=") + fingerprint.left(fingerprintPrefixLength) + u'…';
    if (base.startsWith(u"http://"))
        parts << QStringLiteral("明文mgmt兜底");
    m_items.append(controlItem(base, true, wholeMs(elapsedMs), parts.join(QStringLiteral(" · "))));
}

void LinkProbeBuilder::addTransportResults(const QString& base, const TransportChooser::Probes& probes)
{
    for (qsizetype i = 0; i < probes.results.size(); ++i) {
        const TransportChooser::ProbeResult& result = probes.results[i];
        const NodeTransport& transport = result.transport;
        bool selected = false;
        // The count runs over all bases: two bases with two answering transports each give 4, even
        // if the endpoints are the same.
        if (result.ok)
            ++m_answeringTransports;
        // Once a selection exists, a transport chosen for a later base gets an ordinary row, so at
        // most one row is marked selected. Bases must therefore be added in order of preference.
        if (probes.chosen == i && !m_selection) {
            m_selection = Selection{base, shownTransportName(transport.name, result.overTcp), transport.endpoint,
                                    result.latencyMs};
            selected = true;
        }
        LinkProbeItem item;
        item.id = QStringLiteral("transport|") + base + u'|' + transport.name + u'|' + transport.endpoint;
        item.kind = QStringLiteral("transport");
        // The row keeps the name the node offered, while the selection holds the name of what
        // carries it, so the two can differ for "quic" over TCP.
        item.name = transport.name;
        item.endpoint = transport.endpoint;
        item.role = QStringLiteral("transport");
        item.ok = result.ok;
        item.latencyMs = result.latencyMs;
        item.detail = result.detail;
        item.selected = selected;
        m_items.append(item);
    }
}

void LinkProbeBuilder::addUnsupportedTransports(const QString& base, const NodeCapabilities& caps,
                                                const QSet<QString>& supported)
{
    for (const NodeTransport& transport : caps.transports.value_or(QList<NodeTransport>{})) {
        // The match is exact, case included. Supported names are skipped because
        // addTransportResults gives the probed ones their rows.
        if (supported.contains(transport.name))
            continue;
        LinkProbeItem item;
        item.id = QStringLiteral("transport|") + base + u'|' + transport.name + QStringLiteral("|skip");
        item.kind = QStringLiteral("transport");
        item.name = transport.name;
        item.endpoint = transport.endpoint;
        item.role = QStringLiteral("transport");
        item.ok = false;
        item.detail = QStringLiteral("本机不支持（已跳过）");
        m_items.append(item);
    }
}

LinkProbeReport LinkProbeBuilder::finish(const QDateTime& now, const std::optional<QString>& nodeId,
                                         const std::optional<QString>& ticketControlURL, const QStringList& bases) const
{
    LinkProbeReport report;
    report.probedAt = now;
    report.nodeId = nodeId;
    report.tlsFingerprintPrefix = m_fingerprintPrefix;
    report.items = m_items;

    // A selection alone makes the report ok, even when other bases or transports failed.
    if (m_selection) {
        const QString latency = QString::number(m_selection->latencyMs) + QStringLiteral("ms");
        report.ok = true;
        report.controlURL = m_selection->base;
        report.selectedTransport = m_selection->transportName;
        report.selectedEndpoint = m_selection->endpoint;
        report.summary = QStringLiteral("就绪：") + protocolTitle(m_selection->transportName) + QStringLiteral(" · ")
            + m_selection->endpoint + QStringLiteral("（") + latency + QStringLiteral("）；可用传输 ")
            + QString::number(m_answeringTransports) + QStringLiteral(" 条");
        return report;
    }

    // Invalid, failed and skipped bases all count here. With three bases, two of them failed and
    // one answering without a chosen transport, the summary shows 2 failures and 3 candidates.
    const auto failedControls = std::count_if(
        m_items.begin(), m_items.end(), [](const LinkProbeItem& item) { return item.kind == u"control" && !item.ok; });
    report.ok = false;
    // With nothing selected, the report names the ticket's control URL, else the first base tried,
    // else none.
    report.controlURL = ticketControlURL ? ticketControlURL
                                         : (bases.isEmpty() ? std::nullopt : std::optional(bases.first()));
    report.summary = QStringLiteral("无可用传输链路（控制面失败 ") + QString::number(failedControls)
        + QStringLiteral(" / 候选 ") + QString::number(bases.size()) + QStringLiteral("）");
    report.error = report.summary;
    return report;
}

} // namespace quillmer
