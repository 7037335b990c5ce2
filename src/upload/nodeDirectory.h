#pragma once

#include "model/linkProbeReport.h"
#include "net/requestDebug.h"
#include "upload/hostAccess.h"
#include "upload/nodeContext.h"
#include "upload/ticketInfo.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace quillmer {

class Clock;
class NodeCarrier;
class NodeInboxAPI;
class TransportChooser;
struct SyncProfile;

// What the engine knows of the node of the current upload ticket: the ticket, one node client
// per control-plane base, and the work on them that is not one task's: making the node ready
// for a delivery, probing every path to it, reading a session's node log. Lives on the GUI
// thread as the engine's child.
//
// The ticket, the clients made under it (with their tickets and pins) and the transport choices
// belong to the signed-in session that asked for the ticket: its access token, in force at the
// host's base URL. They are never used under another session; the ticket is asked for only
// while the caller's session is the host's, and an answer that arrives after that session ended
// is dropped.
class NodeDirectory : public QObject {
    Q_OBJECT
public:
    NodeDirectory(HostAccess host, TransportChooser* transports, QThreadPool* pool, Clock& clock,
                  QObject* parent = nullptr);

    // Ticket (reused while usable, fitting the profile and asked for under the same session),
    // control-plane bases, capabilities
    // (8 s; on an "https" base whose pinned certificate is refused, read once more over TLS and
    // re-pinned when the answer agrees with the certificate presented), transport. A plain base
    // of a host whose pinned certificate one of our HTTPS clients refused is skipped with
    // pinMismatch. Fails with DirectUnavailable only; `token` no longer being the host's session
    // fails it as well, before anything more is sent.
    // `debug` receives the record of the ticket request and of every request through the
    // context's client, which is made for that caller alone; the capabilities read and the
    // negotiation's probes, which prepare a node the caller may share, are not recorded.
    QCoro::Task<NodeContext> prepareNode(QString token, SyncProfile profile, RequestDebugHook debug = {});
    // Tests every path to the node of the current upload ticket: its endpoints, each
    // control-plane base and the transports offered there. Never throws; a failure is a report
    // with ok false. Clears the transport choices first; each base's probe then remembers what it
    // chose there, as an upload's negotiation would.
    QCoro::Task<LinkProbeReport> probeAllLinks(QString token, SyncProfile profile);
    // Merges the node's log of a session into the task's log, read through the first cached
    // node client that answers; silent when none does.
    QCoro::Task<> fetchServerLog(QUuid taskId, QString sessionId);

    // Forgets the ticket, every node client and the transport choices: the session they were
    // made under has ended (sign-out, another sign-in, another base URL).
    void forgetSession();

    const std::optional<TicketInfo>& ticketInfo() const { return m_ticketInfo; }
    // Makes the carrier of each node client made from now on (the node client's own default
    // when unset).
    void setNodeCarrier(std::function<std::shared_ptr<NodeCarrier>()> make) { m_makeCarrier = std::move(make); }

private:
    QCoro::Task<> ensureTicket(QString token, SyncProfile profile, RequestDebugHook debug);
    // The cached client of a base, made on first use; none for a base that is no URL.
    std::shared_ptr<NodeInboxAPI> clientFor(const QString& base);
    // Whether `token` is the host's session in force; requireSession fails with DirectUnavailable
    // when it is not.
    bool isSession(const QString& token) const;
    void requireSession(const QString& token) const;

    HostAccess m_host;
    TransportChooser* m_transports;
    QThreadPool* m_pool;
    Clock& m_clock;
    std::optional<TicketInfo> m_ticketInfo;
    // The access token of the session the ticket was asked for under.
    QString m_ticketSession;
    QHash<QString, std::shared_ptr<NodeInboxAPI>> m_nodeClients;
    std::function<std::shared_ptr<NodeCarrier>()> m_makeCarrier;
};

} // namespace quillmer
