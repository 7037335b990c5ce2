#include "upload/nodeDirectory.h"

#include "api/macSyncAPI.h"
#include "base/clock.h"
#include "base/errorText.h"
#include "model/syncProfile.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/pinRefusals.h"
#include "node/poolTask.h"
#include "node/quicCarrier.h"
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

} // namespace

NodeDirectory::NodeDirectory(HostAccess host, TransportChooser* transports, QThreadPool* pool, Clock& clock,
                             QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_transports(transports)
    , m_pool(pool)
    , m_clock(clock)
    , m_refusals(std::make_shared<PinRefusals>())
{
}

std::shared_ptr<NodeInboxAPI> NodeDirectory::clientFor(const QString& base)
{
    std::shared_ptr<NodeInboxAPI> client = m_nodeClients.value(base);
    if (!client) {
        if (!m_carrier)
            m_carrier = m_makeCarrier ? m_makeCarrier() : std::make_shared<QuicCarrier>();
        client = NodeInboxAPI::create(base, m_carrier, m_refusals);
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
    m_bases.clear();
    m_nodeClients.clear();
    // Clients of the ended session still at work note what they meet in its record, which
    // nobody reads any more.
    m_refusals = std::make_shared<PinRefusals>();
    m_carrier.reset();
    m_transports->forgetAll();
}

// A host one of whose HTTPS bases had its pinned certificate refused is not tried over plain
// HTTP: whoever swapped the certificate may answer there too, and would get the ticket and the
// session in clear.
bool NodeDirectory::isPlainBaseOfRefusedHost(const QString& base) const
{
    const QUrl url(base);
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    return m_refusals->refusesHostOf(base);
}

void NodeDirectory::dropClients()
{
    for (auto it = m_nodeClients.cbegin(); it != m_nodeClients.cend(); ++it)
        m_transports->forget(it.key());
    m_nodeClients.clear();
}

QString NodeDirectory::Walk::failure() const
{
    return anyClient ? lastFailure : QStringLiteral("节点不可达");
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
    m_bases.clear();
    dropClients();
}

QCoro::Task<NodeDirectory::BaseVisit> NodeDirectory::visitBase(QString token, QString ticket, QString base)
{
    const QPointer<NodeDirectory> self(this);
    BaseVisit visit;
    visit.base = base;
    if (isPlainBaseOfRefusedHost(base)) {
        visit.outcome = BaseVisit::Outcome::skipped;
        visit.failure = NodeInboxError::pinMismatch().description();
        co_return visit;
    }
    const std::shared_ptr<NodeInboxAPI> shared = clientFor(base);
    if (!shared)
        co_return visit;
    shared->setTicket(ticket);
    // Reading the capabilities is nobody's own work: nothing is recorded.
    const std::shared_ptr<NodeInboxAPI> client = shared->withRequestDebug({});
    // A base whose pin was refused, by whichever client of the session, is read with the re-pin
    // read straight away (also by a client made since, which holds no pin to refuse): only an
    // answer that agrees with the certificate presented lifts the refusal.
    const bool verify = m_refusals->isRefused(base);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto read = [client, verify] {
        return verify ? client->repinCapabilities(8.0) : client->capabilities(8.0);
    };
    QCoro::Task<NodeCapabilities> reading = runOnPool(m_pool, read);
    const StepOutcome<NodeCapabilities> capabilities = co_await attempt(std::move(reading));
    visit.elapsedMs = elapsed.elapsed();
    if (!self)
        throw DirectUnavailable(kNotReady);
    requireSession(token);
    if (capabilities.failed()) {
        visit.outcome = BaseVisit::Outcome::failed;
        visit.failure = errorText(NodeInboxAPI::mapTransportError(capabilities.failure));
        co_return visit;
    }
    visit.outcome = BaseVisit::Outcome::answered;
    visit.client = client;
    visit.capabilities = ControlPlaneBases::adaptCapabilities(*capabilities.value, base);
    co_return visit;
}

QCoro::Task<std::optional<NodeDirectory::BaseVisit>> NodeDirectory::nextAnswer(QString token, QString ticket,
                                                                               std::shared_ptr<Walk> walk)
{
    while (walk->next < walk->bases.size()) {
        const QString base = walk->bases[walk->next++];
        QCoro::Task<BaseVisit> visiting = visitBase(token, ticket, base);
        BaseVisit visit = co_await std::move(visiting);
        if (visit.outcome == BaseVisit::Outcome::invalid)
            continue;
        walk->anyClient = true;
        if (visit.outcome == BaseVisit::Outcome::answered)
            co_return visit;
        walk->lastFailure = base + QStringLiteral("：") + visit.failure;
    }
    co_return std::nullopt;
}

QCoro::Task<NodeContext> NodeDirectory::reachNode(QString token, TicketInfo ticket, QList<QString> bases,
                                                  RequestDebugHook debug)
{
    const QPointer<NodeDirectory> self(this);
    const auto walk = std::make_shared<Walk>();
    walk->bases = bases;
    for (;;) {
        QCoro::Task<std::optional<BaseVisit>> walking = nextAnswer(token, ticket.ticket, walk);
        const std::optional<BaseVisit> visit = co_await std::move(walking);
        if (!visit)
            throw DirectUnavailable(walk->failure());
        QCoro::Task<TransportChooser::Choice> negotiating = m_transports->negotiate(visit->base, visit->capabilities,
                                                                                    visit->client);
        const TransportChooser::Choice choice = co_await std::move(negotiating);
        if (!self)
            throw DirectUnavailable(kNotReady);
        if (!isSession(token)) {
            // A choice made for a session that has ended is not kept for the next one.
            m_transports->forget(visit->base);
            requireSession(token);
        }
        if (!choice.transport) {
            walk->lastFailure = QStringLiteral("无可用传输协议（QUIC/HTTP2/SFTP 均探测失败）");
            continue;
        }
        co_return NodeContext{visit->client->withRequestDebug(debug),
                              visit->capabilities,
                              *choice.transport,
                              visit->base,
                              ticket,
                              choice.quicOverTcp};
    }
}

QCoro::Task<NodeContext> NodeDirectory::prepareNode(QString token, SyncProfile profile, RequestDebugHook debug)
{
    const QPointer<NodeDirectory> self(this);
    co_await ensureTicket(token, profile, debug);
    if (!self || !m_ticketInfo)
        throw DirectUnavailable(QStringLiteral("无 upload ticket"));
    // A copy: the session may end (and the ticket go) while the node is asked.
    const TicketInfo ticket = *m_ticketInfo;
    m_bases = ControlPlaneBases::resolve(ticket, profile);
    if (m_bases.isEmpty())
        throw DirectUnavailable(
            QStringLiteral("无控制面地址（需要 ticket.control_url 或 role=control 的 http2 端点）"));
    QCoro::Task<NodeContext> reaching = reachNode(token, ticket, m_bases, std::move(debug));
    co_return co_await std::move(reaching);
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
    m_bases = bases;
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

    // The walk's bases one after another, never in parallel; the GUI thread is free while each
    // one waits. Every base is shown, and every transport offered where the walk got an answer.
    for (const QString& base : bases) {
        QCoro::Task<BaseVisit> visiting = visitBase(token, ticket.ticket, base);
        const StepOutcome<BaseVisit> visited = co_await attempt(std::move(visiting));
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), kNotReady);
        if (visited.failed())
            co_return LinkProbeBuilder::endedEarly(m_clock.now(), visited.failureText());
        const BaseVisit& visit = *visited.value;
        switch (visit.outcome) {
        case BaseVisit::Outcome::invalid:
            builder.addInvalidBase(base);
            continue;
        case BaseVisit::Outcome::skipped:
            builder.addSkippedBase(base, visit.failure);
            continue;
        case BaseVisit::Outcome::failed:
            builder.addFailedBase(base, visit.elapsedMs, visit.failure);
            continue;
        case BaseVisit::Outcome::answered:
            break;
        }
        builder.addAnsweringBase(base, visit.elapsedMs, visit.capabilities);

        QCoro::Task<TransportChooser::Probes> probing = m_transports->probeAll(base, visit.capabilities, visit.client,
                                                                               3.0);
        const TransportChooser::Probes probes = co_await std::move(probing);
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), kNotReady);
        if (!isSession(token)) {
            m_transports->forgetAll();
            co_return LinkProbeBuilder::endedEarly(m_clock.now(), kSessionEnded);
        }
        builder.addTransportResults(base, probes);
        builder.addUnsupportedTransports(base, visit.capabilities, m_transports->supportedTransports());
    }

    // Each base's choice is remembered by its probe already, as an upload would have remembered
    // it (a choice made because QUIC failed only while the carrier keeps QUIC blocked).
    co_return builder.finish(m_clock.now(), nodeId, ticket.controlURL, bases);
}

QCoro::Task<> NodeDirectory::fetchServerLog(QUuid taskId, QString sessionId)
{
    const QPointer<NodeDirectory> self(this);
    const HostAccess host = m_host;
    if (!m_ticketInfo) {
        ServerLog::sayUnread(host, taskId, QStringLiteral("无 upload ticket"));
        co_return;
    }
    if (!isSession(m_ticketSession)) {
        ServerLog::sayUnread(host, taskId, kSessionEnded);
        co_return;
    }
    const auto walk = std::make_shared<Walk>();
    walk->bases = m_bases;
    // The log is the node's, whatever transport its uploads would take: the first base that
    // answers is the node, and the walk goes no further (past an answering HTTPS base, the next
    // may be the plain one, where the ticket would go in clear).
    QCoro::Task<std::optional<BaseVisit>> walking = nextAnswer(m_ticketSession, m_ticketInfo->ticket, walk);
    const StepOutcome<std::optional<BaseVisit>> answer = co_await attempt(std::move(walking));
    if (!self)
        co_return;
    if (answer.failed()) {
        ServerLog::sayUnread(host, taskId, answer.failureText());
        co_return;
    }
    if (!*answer.value) {
        ServerLog::sayUnread(host, taskId, walk->bases.isEmpty() ? QStringLiteral("无控制面地址") : walk->failure());
        co_return;
    }
    co_await ServerLog::fetchInto(taskId, sessionId, (**answer.value).client, host, m_pool);
}

} // namespace quillmer
