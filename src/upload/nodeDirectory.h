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
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace quillmer {

class Clock;
class NodeCarrier;
class NodeInboxAPI;
class PinRefusals;
class TransportChooser;
struct SyncProfile;

// What the engine knows of the node of the current upload ticket: the ticket, one node client
// per control-plane base, and the work on them that is not one task's: making the node ready
// for a delivery, probing every path to it, reading a session's node log. Lives on the GUI
// thread as the engine's child.
//
// Every request to the node goes over one walk of its control-plane bases: in their order
// (HTTPS before the plain fall-backs), skipping the plain base of a host one of whose HTTPS bases
// had its pinned certificate refused (without a request), reading each base's capabilities with
// the pin rule of the node client, and, for uploads, letting the transport chooser pick on the
// first base that answers (the next one when it finds no transport there). The server log is read
// on the first base that answers, with no transport chosen; the link probe shows what the walk
// met at every base.
//
// What the session learns about its nodes is the session's, not a client's: every client made for
// it shares one record of pin refusals (PinRefusals), fed by whichever request meets a refusal,
// also one of a client no longer handed out (a read still in flight when a new ticket came, a
// delivery's client, an event stream), and one carrier, which keeps QUIC blocked where it failed
// for as long as it decided to. An HTTPS base whose pin was refused stays refused, whatever
// tickets come and go, until that base (its host and port) is pinned again by the re-pin read,
// which the walk uses there instead of the usual read; or until the session ends.
//
// The ticket, the clients made under it (with their tickets and pins), the transport choices, the
// refusals and the carrier belong to the signed-in session that asked for the ticket: its access
// token, in force at the host's base URL. They are never used under another session; the ticket
// is asked for only while the caller's session is the host's, and an answer that arrives after
// that session ended is dropped.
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
    // Merges the node's log of a session into the task's log, read on the first of the current
    // ticket's bases that the walk reaches and that answers, under the session that asked for the
    // ticket; no transport is chosen for it. When there is no such base, or the read fails, the
    // task's log says so and why.
    QCoro::Task<> fetchServerLog(QUuid taskId, QString sessionId);

    // Forgets the ticket, every node client, the transport choices, the refusals and the
    // carrier: the session they were made under has ended (sign-out, another sign-in, another
    // base URL).
    void forgetSession();

    const std::optional<TicketInfo>& ticketInfo() const { return m_ticketInfo; }
    // Makes the carrier of each session from now on, shared by its node clients (a QuicCarrier
    // with its usual limits when unset).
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
        QString base;
        // Why a skipped or failed base is not usable.
        QString failure;
        // How long the capabilities read took (failed and answered).
        qint64 elapsedMs = 0;
        // Answered: the base's client and its capabilities as seen through the base.
        std::shared_ptr<NodeInboxAPI> client;
        NodeCapabilities capabilities;
    };

    // One walk over the bases of a ticket: how far it got, and what it met.
    struct Walk {
        QList<QString> bases;
        qsizetype next = 0;
        // Whether a client could be made for some base.
        bool anyClient = false;
        // Why the last base tried is not used.
        QString lastFailure;
        // The walk's failure once no base is left: the last base's, or "节点不可达" when no
        // client could be made for any.
        QString failure() const;
    };

    QCoro::Task<> ensureTicket(QString token, SyncProfile profile, RequestDebugHook debug);
    // One base of the walk. Throws DirectUnavailable when the directory is going away or `token`
    // stopped being the host's session while the node was asked.
    QCoro::Task<BaseVisit> visitBase(QString token, QString ticket, QString base);
    // Goes on with the walk to the next base that answers; none once no base is left. Throws as
    // visitBase does.
    QCoro::Task<std::optional<BaseVisit>> nextAnswer(QString token, QString ticket, std::shared_ptr<Walk> walk);
    // The walk: the node on the first base where the chooser picks a transport.
    QCoro::Task<NodeContext> reachNode(QString token, TicketInfo ticket, QList<QString> bases, RequestDebugHook debug);
    // Whether `base` is the plain base of a host one of whose HTTPS bases had its pin refused.
    bool isPlainBaseOfRefusedHost(const QString& base) const;
    // Drops every node client and its transport choice; what the session learnt stays.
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
    // The session's record of refused pins, shared by every client made for it.
    std::shared_ptr<PinRefusals> m_refusals;
    // The session's carrier, shared by every client made for it; made with the first.
    std::shared_ptr<NodeCarrier> m_carrier;
    std::function<std::shared_ptr<NodeCarrier>()> m_makeCarrier;
};

} // namespace quillmer
