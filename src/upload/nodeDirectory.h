#pragma once

#include "model/linkProbeReport.h"
#include "net/requestDebug.h"
#include "node/nodeCapabilities.h"
#include "upload/hostAccess.h"
#include "upload/nodeContext.h"
#include "upload/ticketInfo.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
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
// Every request to the node goes over one walk of its control-plane bases: in their order
// (HTTPS before the plain fall-backs), skipping the plain base of a host whose pinned HTTPS
// certificate was refused (without a request), reading each base's capabilities with the pin
// rule of the node client, and letting the transport chooser pick on the first base that
// answers. Uploads and the server log use the node the walk reaches; the link probe shows what
// the walk met at every base.
//
// A host whose HTTPS answer was refused for its pin stays refused, whatever tickets come and go,
// until its HTTPS base is pinned again by a read the node's answer agrees with (the re-pin read),
// or the session ends.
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
    // control-plane bases, then the walk: the node on the first base where the chooser picks a
    // transport. The capabilities read takes 8 s at most; on an "https" base whose pinned
    // certificate is refused it is followed by the re-pin read over TLS. Fails with
    // DirectUnavailable only, with the failure of the last base tried; `token` no longer being
    // the host's session fails it as well, before anything more is sent.
    // `debug` receives the record of the ticket request and of every request through the
    // context's client, which is made for that caller alone; the capabilities read and the
    // negotiation's probes, which prepare a node the caller may share, are not recorded.
    QCoro::Task<NodeContext> prepareNode(QString token, SyncProfile profile, RequestDebugHook debug = {});
    // Tests every path to the node of the current upload ticket: its endpoints, then what the
    // walk meets at each control-plane base, with every transport offered there probed. Never
    // throws; a failure is a report with ok false. Clears the transport choices first; each
    // base's probe then remembers what it chose there, as an upload's negotiation would.
    QCoro::Task<LinkProbeReport> probeAllLinks(QString token, SyncProfile profile);
    // Merges the node's log of a session into the task's log, read on the node the walk over the
    // current ticket's bases reaches, under the session that asked for the ticket; silent when
    // there is none or it does not answer.
    QCoro::Task<> fetchServerLog(QUuid taskId, QString sessionId);

    // Forgets the ticket, every node client and the transport choices: the session they were
    // made under has ended (sign-out, another sign-in, another base URL).
    void forgetSession();

    const std::optional<TicketInfo>& ticketInfo() const { return m_ticketInfo; }
    // Makes the carrier of each node client made from now on (the node client's own default
    // when unset).
    void setNodeCarrier(std::function<std::shared_ptr<NodeCarrier>()> make) { m_makeCarrier = std::move(make); }

private:
    // What the walk met at one base.
    struct BaseVisit {
        enum class Outcome {
            // No client can be made (the base is no URL); nothing was sent.
            invalid,
            // The plain base of a host whose pin was refused; nothing was sent.
            skipped,
            failed,
            answered,
        };
        Outcome outcome = Outcome::invalid;
        // Why a skipped or failed base is not usable.
        QString failure;
        // How long the capabilities read took (failed and answered).
        qint64 elapsedMs = 0;
        // Answered: the base's client and its capabilities as seen through the base.
        std::shared_ptr<NodeInboxAPI> client;
        NodeCapabilities capabilities;
    };

    QCoro::Task<> ensureTicket(QString token, SyncProfile profile, RequestDebugHook debug);
    // One base of the walk. Throws DirectUnavailable when the directory is going away or `token`
    // stopped being the host's session while the node was asked.
    QCoro::Task<BaseVisit> visitBase(QString token, QString ticket, QString base);
    // The walk: the node on the first base where the chooser picks a transport.
    QCoro::Task<NodeContext> reachNode(QString token, TicketInfo ticket, QList<QString> bases, RequestDebugHook debug);
    // Whether `base` is the plain base of a host whose pinned HTTPS certificate was refused.
    bool isPlainBaseOfRefusedHost(const QString& base) const;
    // Whether an HTTPS client of `host` holds a refusal of its pin.
    bool hasRefusingClient(const QString& host) const;
    // Drops every node client, keeping the refusals they hold.
    void dropClients();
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
    // The bases of the current ticket, as last walked.
    QList<QString> m_bases;
    QHash<QString, std::shared_ptr<NodeInboxAPI>> m_nodeClients;
    // Hosts whose pin a dropped client had refused.
    QSet<QString> m_refusedHosts;
    std::function<std::shared_ptr<NodeCarrier>()> m_makeCarrier;
};

} // namespace quillmer
