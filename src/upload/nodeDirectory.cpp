#include "upload/nodeDirectory.h"

#include "api/macSyncAPI.h"
#include "base/clock.h"
#include "base/errorText.h"
#include "model/syncProfile.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/poolTask.h"
#include "upload/controlPlaneBases.h"
#include "upload/directUnavailable.h"
#include "upload/engineHost.h"
#include "upload/linkProbeBuilder.h"
#include "upload/serverLog.h"
#include "upload/stepOutcome.h"
#include "upload/transportChooser.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>

namespace quillmer {

namespace {

const QString kNotReady = QStringLiteral("应用未就绪");
const QString kSessionEnded = QStringLiteral("登录会话已结束");

bool isHttps(const QString& base)
{
    return QUrl(base).scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// A host whose pinned certificate was refused on one of our HTTPS clients is not tried over plain
// HTTP: whoever swapped the certificate may answer there too, and would get the ticket and the
// session in clear.
bool isPlainBaseOfRefusedHost(const QString& base, const QHash<QString, std::shared_ptr<NodeInboxAPI>>& clients)
{
    const QUrl url(base);
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (isHttps(it.key()) && QUrl(it.key()).host() == url.host() && it.value()->pinDelegate().refusedSincePinned())
            return true;
    }
    return false;
}

} // namespace

NodeDirectory::NodeDirectory(HostAccess host, TransportChooser* transports, QThreadPool* pool, Clock& clock,
                             QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_transports(transports)
    , m_pool(pool)
    , m_clock(clock)
{
}

std::shared_ptr<NodeInboxAPI> NodeDirectory::clientFor(const QString& base)
{
    std::shared_ptr<NodeInboxAPI> client = m_nodeClients.value(base);
    if (!client) {
        client = NodeInboxAPI::create(base, m_makeCarrier ? m_makeCarrier() : nullptr);
        if (client)
            m_nodeClients.insert(base, client);
    }
    return client;
}

bool NodeDirectory::isSession(const QString& token) const
{
    EngineHost* h = m_host();
    return h && h->accessToken() == token;
}

void NodeDirectory::requireSession(const QString& token) const
{
    if (!m_host())
        throw DirectUnavailable(kNotReady);
    if (!isSession(token))
        throw DirectUnavailable(kSessionEnded);
}

void NodeDirectory::forgetSession()
{
    m_ticketInfo.reset();
    m_ticketSession.clear();
    m_nodeClients.clear();
    m_transports->forgetAll();
}

QCoro::Task<> NodeDirectory::ensureTicket(QString token, SyncProfile profile, RequestDebugHook debug)
{
    const QPointer<NodeDirectory> self(this);
    // The token goes to the host's control plane only while it is the session in force there.
    requireSession(token);
    if (m_ticketInfo && m_ticketSession == token && m_ticketInfo->isUsable(m_clock) && m_ticketInfo->fits(profile))
        co_return;
    EngineHost* h = m_host();
    const std::optional<qint64> nodePk = profile.upload.collector_node_pk;
    const std::optional<QString> incoming = profile.upload.incoming_rel_path;
    const std::optional<QString> category = TicketInfo::requestedCategoryOf(profile);
    QCoro::Task<UploadTicketResponse> asking = h->api().uploadTicket(token, nodePk, incoming, category, debug);
    const StepOutcome<UploadTicketResponse> response = co_await attempt(std::move(asking));
    if (!self)
        throw DirectUnavailable(kNotReady);
    // The session ended while the answer was on its way: a ticket is nobody else's, and a refusal
    // of the revoked token is the sign-out, not a fault of the upload.
    requireSession(token);
    if (response.failed()) {
        try {
            std::rethrow_exception(response.failure);
        } catch (const DirectUnavailable&) {
            throw;
        } catch (...) {
        }
        throw DirectUnavailable(QStringLiteral("upload-ticket 获取失败：") + response.failureText());
    }
    m_ticketInfo = TicketInfo::fromResponse(*response.value, profile, m_clock);
    m_ticketSession = token;
    const QList<QString> dropped = m_nodeClients.keys();
    m_nodeClients.clear();
    for (const QString& key : dropped)
        m_transports->forget(key);
}

QCoro::Task<NodeContext> NodeDirectory::prepareNode(QString token, SyncProfile profile, RequestDebugHook debug)
{
    const QPointer<NodeDirectory> self(this);
    co_await ensureTicket(token, profile, debug);
    if (!self || !m_ticketInfo)
        throw DirectUnavailable(QStringLiteral("无 upload ticket"));
    // A copy: the session may end (and the ticket go) while the node is asked below.
    const TicketInfo ticket = *m_ticketInfo;
    const QList<QString> bases = ControlPlaneBases::resolve(ticket, profile);
    if (bases.isEmpty())
        throw DirectUnavailable(
            QStringLiteral("无控制面地址（需要 ticket.control_url 或 role=control 的 http2 端点）"));

    bool anyClient = false;
    QString lastFailure;
    for (const QString& base : bases) {
        if (isPlainBaseOfRefusedHost(base, m_nodeClients)) {
            anyClient = true;
            lastFailure = base + QStringLiteral("：") + NodeInboxError::pinMismatch().description();
            continue;
        }
        const std::shared_ptr<NodeInboxAPI> shared = clientFor(base);
        if (!shared)
            continue;
        anyClient = true;
        shared->setTicket(ticket.ticket);
        // Preparing the node is not the caller's own work: nothing is recorded until it is ready.
        const std::shared_ptr<NodeInboxAPI> client = shared->withRequestDebug({});

        const auto fetch = [client, base] { return client->fetchCapabilities(base, std::nullopt, 8.0); };
        QCoro::Task<NodeCapabilities> reading = runOnPool(m_pool, fetch);
        StepOutcome<NodeCapabilities> capabilities = co_await attempt(std::move(reading));
        if (!self)
            throw DirectUnavailable(kNotReady);
        requireSession(token);
        // The node may have rotated its certificate: a TLS base reads once more over TLS and
        // re-pins to what it presents there when the answer agrees. Never over plain HTTP: the
        // retry would go out in clear.
        if (capabilities.failed() && client->mayRepinAfter(capabilities.failure) && isHttps(base)) {
            const auto reread = [client, base] { return client->repinCapabilities(base, 8.0); };
            QCoro::Task<NodeCapabilities> again = runOnPool(m_pool, reread);
            capabilities = co_await attempt(std::move(again));
            if (!self)
                throw DirectUnavailable(kNotReady);
            requireSession(token);
        } else if (capabilities.failed()) {
            capabilities.failure = NodeInboxAPI::mapTransportError(capabilities.failure);
        }
        if (capabilities.failed()) {
            lastFailure = base + QStringLiteral("：") + capabilities.failureText();
            continue;
        }
        const NodeCapabilities adapted = ControlPlaneBases::adaptCapabilities(*capabilities.value, base);
        QCoro::Task<TransportChooser::Choice> negotiating = m_transports->negotiate(base, adapted, client);
        const TransportChooser::Choice choice = co_await std::move(negotiating);
        if (!self)
            throw DirectUnavailable(kNotReady);
        if (!isSession(token)) {
            // A choice made for a session that has ended is not kept for the next one.
            m_transports->forget(base);
            requireSession(token);
        }
        if (!choice.transport) {
            lastFailure = QStringLiteral("无可用传输协议（QUIC/HTTP2/SFTP 均探测失败）");
            continue;
        }
        co_return NodeContext{
            shared->withRequestDebug(debug), adapted, *choice.transport, base, ticket, choice.quicOverTcp};
    }
    throw DirectUnavailable(anyClient ? lastFailure : QStringLiteral("节点不可达"));
}

QCoro::Task<LinkProbeReport> NodeDirectory::probeAllLinks(QString token, SyncProfile profile)
{
    const QPointer<NodeDirectory> self(this);
    if (!m_host())
        co_return LinkProbeBuilder::endedEarly(m_clock.now(), kNotReady);
    if (profile.upload.direct_upload != true)
        co_return LinkProbeBuilder::endedEarly(m_clock.now(),
                                               QStringLiteral("未开启节点直连（direct_upload），无法探测上传链路"));

    QCoro::Task<> ticketing = ensureTicket(token, profile, {});
    const StepOutcome<void> ticketed = co_await attempt(std::move(ticketing));
    if (!self)
        co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), kNotReady);
    if (ticketed.failed())
        co_return LinkProbeBuilder::endedEarly(m_clock.now(),
                                               QStringLiteral("upload-ticket 失败：") + ticketed.failureText());
    if (!m_ticketInfo)
        co_return LinkProbeBuilder::endedEarly(m_clock.now(), QStringLiteral("无 upload ticket"));

    const TicketInfo ticket = *m_ticketInfo;
    const std::optional<QString> nodeId = ticket.nodeId ? ticket.nodeId : profile.upload.node_id;
    const QList<QString> bases = ControlPlaneBases::resolve(ticket, profile);
    if (bases.isEmpty()) {
        LinkProbeReport report = LinkProbeBuilder::endedEarly(m_clock.now(), QStringLiteral("无控制面地址"));
        report.nodeId = nodeId;
        report.controlURL = ticket.controlURL;
        report.summary = QStringLiteral("无控制面地址（需要 ticket.control_url 或 role=control 的 http2 端点）");
        co_return report;
    }

    m_transports->forgetAll();
    LinkProbeBuilder builder;
    for (const NamedEndpoint& endpoint : ticket.endpoints)
        builder.addTicketEndpoint(endpoint.name, endpoint.role, endpoint.url);

    // Bases one after another, never in parallel; the GUI thread is free while each one waits.
    for (const QString& base : bases) {
        const std::shared_ptr<NodeInboxAPI> client = clientFor(base);
        if (!client) {
            builder.addInvalidBase(base);
            continue;
        }
        client->setTicket(ticket.ticket);

        QElapsedTimer elapsed;
        elapsed.start();
        const auto read = [client] { return client->capabilities(8.0); };
        QCoro::Task<NodeCapabilities> reading = runOnPool(m_pool, read);
        const StepOutcome<NodeCapabilities> capabilities = co_await attempt(std::move(reading));
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), kNotReady);
        if (!isSession(token))
            co_return LinkProbeBuilder::endedEarly(m_clock.now(), kSessionEnded);
        if (capabilities.failed()) {
            builder.addFailedBase(base, elapsed.elapsed(),
                                  errorText(NodeInboxAPI::mapTransportError(capabilities.failure)));
            continue;
        }
        const NodeCapabilities adapted = ControlPlaneBases::adaptCapabilities(*capabilities.value, base);
        builder.addAnsweringBase(base, elapsed.elapsed(), adapted);

        const TransportChooser::Probes probes = co_await m_transports->probeAll(base, adapted, client, 3.0);
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), kNotReady);
        if (!isSession(token)) {
            m_transports->forgetAll();
            co_return LinkProbeBuilder::endedEarly(m_clock.now(), kSessionEnded);
        }
        builder.addTransportResults(base, probes);
        builder.addUnsupportedTransports(base, adapted, m_transports->supportedTransports());
    }

    // Each base's choice is remembered by its probe already, as an upload would have remembered
    // it (a choice made because QUIC failed only while the carrier keeps QUIC blocked).
    co_return builder.finish(m_clock.now(), nodeId, ticket.controlURL, bases);
}

QCoro::Task<> NodeDirectory::fetchServerLog(QUuid taskId, QString sessionId)
{
    const QList<std::shared_ptr<NodeInboxAPI>> clients = m_nodeClients.values();
    const HostAccess host = m_host;
    co_await ServerLog::fetchInto(taskId, sessionId, clients, host, m_pool);
}

} // namespace quillmer
