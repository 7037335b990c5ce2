/*
 * Turns the addresses found in an upload ticket and a profile into one list of control-plane bases
 * to try, and points a node's HTTP/2 transports at the plain-HTTP base it is reached through. Each
 * candidate in resolve passes through the same trimming and duplicate check, so the order of the
 * add calls is the order of the result. Nothing is kept between calls and no request is sent from
 * here.
 */
#include "upload/controlPlaneBases.h"

#include "base/text.h"
#include "model/syncProfile.h"
#include "node/nodeCapabilities.h"
#include "upload/ticketInfo.h"

#include <QUrl>

#include <algorithm>

namespace quillmer::ControlPlaneBases {

namespace {

const QString kCapabilitiesPath = QStringLiteral("/v1/mac-inbox/capabilities");

// Trimmed of white space, then of "/"; absent when nothing is left.
std::optional<QString> cleaned(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = text::trimmed(*value);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString result = text::trimmedSlashes(trimmed);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

// The host as it stands in a URL: an IPv6 address goes in brackets, or its colons would read
// as the port separator.
QString urlHost(const QUrl& url)
{
    const QString host = url.host();
    return host.contains(u':') ? u'[' + host + u']' : host;
}

bool isHttp2Name(const QString& name)
{
    const QString lower = name.toLower();
    return lower == u"http2" || lower == u"http/2";
}

} // namespace

std::optional<QString> baseURL(const std::optional<QString>& capabilitiesURL)
{
    if (!capabilitiesURL)
        return std::nullopt;
    const QString trimmed = text::trimmed(*capabilitiesURL);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString text = text::trimmedSlashes(trimmed);
    const qsizetype at = text.lastIndexOf(kCapabilitiesPath, -1, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    return text::trimmedSlashes(text.left(at));
}

QList<QString> resolve(const TicketInfo& ticket, const SyncProfile& profile)
{
    QList<QString> bases;
    const auto add = [&bases](const std::optional<QString>& value) {
        const std::optional<QString> base = cleaned(value);
        if (base && !bases.contains(*base))
            bases.append(*base);
    };
    add(ticket.controlURL);
    add(baseURL(ticket.capabilitiesURL));
    add(profile.upload.control_url);
    add(baseURL(profile.upload.capabilities_url));

    QList<NamedEndpoint> endpoints;
    for (const NamedEndpoint& endpoint : ticket.endpoints) {
        const QString role = endpoint.role.toLower();
        // A role such as "control-api" passes and "data" does not; without a role the name
        // decides, and only "quic" is left out.
        if (role.contains(u"control") || (role.isEmpty() && endpoint.name.toLower() != u"quic"))
            endpoints.append(endpoint);
    }
    // The partition is stable, so the ticket's own order holds within both groups.
    std::stable_partition(endpoints.begin(), endpoints.end(),
                          [](const NamedEndpoint& e) { return isHttp2Name(e.name); });
    for (const NamedEndpoint& endpoint : endpoints)
        add(endpoint.url);
    for (const QString& endpoint : profile.upload.node_endpoints.value_or(QList<QString>()))
        add(endpoint);

    // The loop needs a copy because add appends to bases, which can invalidate the iterators of a
    // loop over it.
    const QList<QString> beforeFallbacks = bases;
    for (const QString& base : beforeFallbacks) {
        const QUrl url(base);
        if (url.scheme().toLower() != u"https" || url.host().isEmpty())
            continue;
        add(QStringLiteral("http://") + urlHost(url) + u':' + QString::number(url.port(443) + 1));
    }
    return bases;
}

NodeCapabilities adaptCapabilities(const NodeCapabilities& capabilities, const QString& controlBase)
{
    const QUrl url(controlBase);
    if (!url.isValid() || url.scheme().toLower() != u"http" || url.host().isEmpty())
        return capabilities;
    const QString endpoint = QStringLiteral("http://") + urlHost(url) + u':' + QString::number(url.port(80));
    NodeCapabilities adapted = capabilities;
    QList<NodeTransport> transports = capabilities.transports.value_or(QList<NodeTransport>());
    for (NodeTransport& transport : transports) {
        // Other transports, such as "quic", keep the endpoint they came with.
        if (isHttp2Name(transport.name))
            transport.endpoint = endpoint;
    }
    adapted.transports = transports;
    return adapted;
}

} // namespace quillmer::ControlPlaneBases
