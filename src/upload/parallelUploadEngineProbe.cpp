// Link probing and the node's session log: the engine's diagnostics for the settings window and
// the task detail.
#include "upload/parallelUploadEngine.h"

#include "model/syncProfile.h"
#include "node/nodeInboxAPI.h"
#include "upload/controlPlaneBases.h"
#include "upload/engineHost.h"
#include "upload/errorText.h"
#include "upload/linkProbeBuilder.h"
#include "upload/poolTask.h"
#include "upload/serverLog.h"
#include "upload/transportChooser.h"

#include <QElapsedTimer>

#include "base/clock.h"

namespace quillmer {

// Tests the ways to a node and collects the node's own record of a session. probeAllLinks obtains
// a ticket, resolves the bases from it and the profile, then takes each base in turn: it reads the
// capabilities, probes the transports and feeds the results to a LinkProbeBuilder, whose selection
// is remembered for later use. A missing precondition gives a report that ended early, and a base
// that fails is noted and passed over. The clients it creates are kept by base in m_nodeClients,
// the same set fetchServerLog reads from.
QCoro::Task<LinkProbeReport> ParallelUploadEngine::probeAllLinks(QString token, SyncProfile profile)
{
    QPointer<ParallelUploadEngine> self(this);
    const QString notReady = QStringLiteral("应用未就绪");
    if (!host())
        co_return LinkProbeBuilder::endedEarly(m_clock.now(), notReady);
    // The flag is optional, and an unset one counts as off.
    if (profile.upload.direct_upload != true)
        co_return LinkProbeBuilder::endedEarly(m_clock.now(),
                                               QStringLiteral("未开启节点直连（direct_upload），无法探测上传链路"));

    std::optional<QString> ticketFailure;
    try {
        co_await ensureTicket(token, profile);
    } catch (...) {
        ticketFailure = errorText(std::current_exception());
    }
    // Comes before the stored ticket failure is reported, because m_clock goes with the engine;
    // the system time is used here instead.
    if (!self)
        co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), notReady);
    if (ticketFailure)
        co_return LinkProbeBuilder::endedEarly(m_clock.now(), QStringLiteral("upload-ticket 失败：") + *ticketFailure);
    if (!m_ticketInfo)
        co_return LinkProbeBuilder::endedEarly(m_clock.now(), QStringLiteral("无 upload ticket"));

    // A copy, since the engine's ticket can be dropped or replaced while the probes below are
    // waiting.
    const TicketInfo ticket = *m_ticketInfo;
    const std::optional<QString> nodeId = ticket.nodeId ? ticket.nodeId : profile.upload.node_id;
    const QList<QString> bases = ControlPlaneBases::resolve(ticket, profile);
    if (bases.isEmpty()) {
        // The early report still carries the node id and control URL, to show what the ticket did
        // contain.
        LinkProbeReport report = LinkProbeBuilder::endedEarly(m_clock.now(), QStringLiteral("无控制面地址"));
        report.nodeId = nodeId;
        report.controlURL = ticket.controlURL;
        report.summary = QStringLiteral("无控制面地址（需要 ticket.control_url 或 role=control 的 http2 端点）");
        co_return report;
    }

    // Earlier choices are dropped only after the checks above have passed, so a probe that ends
    // early leaves them in place.
    m_transports->forgetAll();
    LinkProbeBuilder builder;
    for (const NamedEndpoint& endpoint : ticket.endpoints)
        builder.addTicketEndpoint(endpoint.name, endpoint.role, endpoint.url);

    // Bases one after another, never in parallel; the GUI thread is free while each one waits.
    for (const QString& base : bases) {
        // One client per base is reused across calls. An address from which no client can be made
        // is reported as invalid, and the loop goes on.
        std::shared_ptr<NodeInboxAPI> client = m_nodeClients.value(base);
        if (!client) {
            client = NodeInboxAPI::create(base);
            if (!client) {
                builder.addInvalidBase(base);
                continue;
            }
            m_nodeClients.insert(base, client);
        }
        // A reused client may still hold an earlier ticket.
        client->setTicket(ticket.ticket);

        QElapsedTimer elapsed;
        // Started before the job is queued, so the time reported includes any wait for a free pool
        // thread.
        elapsed.start();
        const auto read = [client] { return client->capabilities(8.0); };
        std::optional<NodeCapabilities> capabilities;
        std::exception_ptr failure;
        try {
            capabilities = co_await runOnPool(&m_pool, read);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), notReady);
        if (failure) {
            builder.addFailedBase(base, elapsed.elapsed(), errorText(NodeInboxAPI::mapTransportError(failure)));
            continue;
        }
        // `capabilities` is set by now: a failed read has already moved on to the next base.
        const NodeCapabilities adapted = ControlPlaneBases::adaptCapabilities(*capabilities, base);
        builder.addAnsweringBase(base, elapsed.elapsed(), adapted);

        const QList<TransportChooser::ProbeResult> results = co_await m_transports->probeAll(base, adapted, client, 3.0);
        if (!self)
            co_return LinkProbeBuilder::endedEarly(QDateTime::currentDateTimeUtc(), notReady);
        for (const TransportChooser::ProbeResult& result : results)
            builder.addTransportResult(base, result.transport, result.ok, result.latencyMs, result.detail);
        builder.addUnsupportedTransports(base, adapted, m_transports->supportedTransports());
    }

    // With no selection nothing is stored, and the choices stay forgotten.
    if (const auto& selection = builder.selection())
        m_transports->remember(selection->base, selection->transportName);
    co_return builder.finish(m_clock.now(), nodeId, ticket.controlURL, bases);
}

// Passes the clients as a list of their own, so changes to m_nodeClients during the read do not
// affect it. The host is looked up through a callback each time it is needed, which gives null
// once the engine has gone.
QCoro::Task<> ParallelUploadEngine::fetchServerLog(QUuid taskId, QString sessionId)
{
    QPointer<ParallelUploadEngine> self(this);
    co_await ServerLog::fetchInto(taskId, sessionId, m_nodeClients.values(),
                                  [self]() -> EngineHost* { return self ? self->host() : nullptr; }, &m_pool);
}

} // namespace quillmer
