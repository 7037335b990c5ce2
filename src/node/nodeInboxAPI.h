#pragma once

#include "base/json.h"
#include "net/requestDebug.h"
#include "node/chunkPutResponse.h"
#include "node/inboxSession.h"
#include "node/nodeCapabilities.h"
#include "node/nodeCarrier.h"
#include "node/nodeInboxError.h"
#include "node/nodeRequest.h"
#include "node/nodeSessionLog.h"
#include "node/pinRefusals.h"
#include "node/tlsPinningDelegate.h"

#include <QCoroAsyncGenerator>

#include <QMap>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmer {

class CancelToken;

// The diagnostic record of one node request (the control-plane client's is the same record).
using NodeRequestDebug = RequestDebug;

// The client of one storage node's inbox API ("/v1/mac-inbox/..."). One instance per node base
// URL is shared by concurrent work; its ticket, debug hook and pin are guarded by locks, so any
// operation may be called from any thread.
//
// The operations block until the node answered: call them on a worker thread (the upload
// engine's pool, or runOnPool() from a coroutine). Each takes an optional cancel token that ends
// its exchange at once with Cancelled. Failures are NodeInboxError (and Cancelled); transport
// failures of the HTTP/3 carrier pass through mapTransportError().
//
// Requests go over the one-shot HTTP/1.1 client, pinned: the first certificate it sees becomes
// the pin when none is set. Requests of the "quic" transport go through the HTTP/3 carrier given
// at creation (by default QuicCarrier: HTTP/3 over QUIC with the pin checked in the
// handshake, falling back to HTTPS over TCP with the same pin rule when QUIC cannot start;
// neither learns a pin). The event stream runs on the HTTP/1.1 client too, on a thread of its own,
// with the general-purpose pin rule. While a pin is set, no carrier sends anything to a plain
// "http" URL, and over TLS only the pinned leaf is admitted, before any request byte.
class NodeInboxAPI : public std::enable_shared_from_this<NodeInboxAPI> {
public:
    struct Exchange {
        QByteArray body;
        qint64 status = 0;
        // The body ended before its declared length: the parse failure's text. Operations
        // that decode the body fail with it; those that read only the status take the status.
        std::optional<QString> shortBody;
    };
    struct ErrorFields {
        std::optional<QString> error;
        std::optional<QString> message;
    };

    // None when `baseURLString` (trimmed of spaces and tabs, then of "/" at both ends) followed by
    // "/v1/mac-inbox/capabilities" is not a valid URL. Every refusal of the client's pin, by any
    // of its requests, is noted in `refusals` under the client's base (a record of its own when
    // none is given).
    static std::shared_ptr<NodeInboxAPI> create(const QString& baseURLString,
                                                std::shared_ptr<NodeCarrier> carrier = {},
                                                std::shared_ptr<PinRefusals> refusals = {});

    // Another client of the same node that shares this one's ticket, pin, record of refusals and
    // carrier, whose requests go to `hook` instead of this client's hook: what one piece of work
    // sends through it is recorded for that work alone, while others use the node at the same time.
    std::shared_ptr<NodeInboxAPI> withRequestDebug(RequestDebugHook hook) const;

    const QString& baseURLString() const { return m_baseURLString; }
    QString ticket() const;
    void setTicket(const QString& ticket);
    // Called synchronously, on the calling thread, with a record of each request (see each
    // operation for when). Must be safe to call from any thread.
    RequestDebugHook onRequestDebug() const;
    void setOnRequestDebug(RequestDebugHook hook);
    TLSPinningDelegate& pinDelegate() const { return *m_pins; }
    // Requests of the "quic" transport this client (not the others made from it) sent over the
    // carrier's fall-back instead of QUIC.
    int carrierFallbacks() const { return m_carrierFallbacks.load(); }
    // While the carrier sends the "quic" requests for `base` (its host and port) over TCP
    // because QUIC failed there a moment ago, the moment it tries QUIC again; none when it
    // tries QUIC now.
    std::optional<std::chrono::steady_clock::time_point> quicBlockedUntil(const QString& base) const
    {
        return m_carrier->quicBlockedUntil(QUrl(base.trimmed()));
    }

    // GET /v1/mac-inbox/capabilities on the client's base; when the failure is a TLS or pin
    // failure (isTLSOrCancelError, or the pin refused the server), a pin is set and the base is
    // "https", the capabilities are read once more with repinCapabilities(). A plain base keeps
    // the pin and fails with pinMismatch.
    NodeCapabilities capabilities(double timeout, const CancelToken* cancel = nullptr);
    // The read after the pinned certificate was refused (the node rotated it): one capabilities
    // request to the client's base over TLS that admits any certificate. The certificate presented becomes
    // the pin when the answer announces its fingerprint, or announces none (trust on first use
    // over TLS). An answer that announces another fingerprint fails with pinMismatch and leaves
    // the old pin and its refusal in place, so no plain base of the node is tried either. A base
    // other than "https" fails with pinMismatch before anything is sent. Requests of the client
    // made meanwhile still go to the old pin. An answer that pins again lifts the refusal of
    // the base; one that disagrees notes a refusal.
    NodeCapabilities repinCapabilities(double timeout, const CancelToken* cancel = nullptr);
    // Whether a failed read of the capabilities may be followed by repinCapabilities(): the
    // failure is a TLS one or the pin refused the server, and a pin is set.
    bool mayRepinAfter(std::exception_ptr error) const;
    // One capabilities request to `base`; "quic" goes through the HTTP/3 carrier. A non-empty
    // "tls_fingerprint_sha256" in a successful reply over TLS becomes the pin; an answer in clear
    // text never touches it. While a pin is set, a plain "http" base fails with pinMismatch
    // before any byte is sent, on every carrier.
    NodeCapabilities fetchCapabilities(const QString& base, const std::optional<QString>& transportName, double timeout,
                                       const CancelToken* cancel = nullptr);

    // What createSession asks the node for.
    struct NewSession {
        QString contentHash;
        qint64 sizeBytes = 0;
        QString fileName;
        std::optional<qint64> chunkSize; // the node's default when absent
        QString transport;
        qint64 parallel = 1;
        bool force = false;
        std::optional<QString> category; // the ticket's when absent
        QMap<QString, QString> meta; // "source", "title" and "category" are filled in
    };
    // One chunk for putChunk.
    struct ChunkUpload {
        QString sessionId;
        qint64 index = 0;
        QByteArray data; // shared, not copied
        std::optional<QString> sha256; // sent as X-Chunk-Sha256 when given
        std::optional<QString> endpoint; // the client's base when absent
        std::optional<QString> chunkPathTemplate; // see chunkUrl()
        std::optional<QString> transportName; // "quic" goes through the carrier
    };

    InboxSession createSession(NewSession session, const CancelToken* cancel = nullptr);
    // The values of the user's names a session of `fileName` with `meta` carries, each bound to
    // the field it goes as: the file's name, its title, and the meta's path below the folder,
    // folder name and series title. What createSession's record names, and what the node's
    // answers and the control plane's (a series is titled after the session's) may echo.
    static QList<WrittenName> sessionNames(const QString& fileName, const QMap<QString, QString>& meta);
    ChunkPutResponse putChunk(const ChunkUpload& chunk, const CancelToken* cancel = nullptr);
    InboxSession sessionSnapshot(const QString& id, const CancelToken* cancel = nullptr);
    NodeSessionLog sessionLog(const QString& id, const CancelToken* cancel = nullptr);
    InboxSession complete(const QString& id, const CancelToken* cancel = nullptr);
    void deleteSession(const QString& id, const CancelToken* cancel = nullptr);
    void uploadCover(const QString& contentHash, const QByteArray& data, const QString& fileName,
                     const CancelToken* cancel = nullptr);

    // The session's server-sent events as snapshots, read on a thread of its own (see
    // EventStreamReader) and handed to the calling thread's event loop. Ends
    // after a snapshot in state "complete" or "failed", after the first snapshot following an
    // "event: done" line, or when the body ends; ends with an error for a status of 400 or more
    // (NodeInboxError::http(status, "SSE 连接失败")) or a transport failure (NodeTransportError,
    // refusedByPin for a certificate the pin refuses or a plain base while a pin is set, before
    // anything is sent); a ticket holding a line break ends it
    // before connecting (NodeInboxError::message). Destroying the generator closes the
    // connection, and so does a cancel of `cancel` (which must outlive the generator): the
    // stream then ends with Cancelled at once, even while the node sends nothing. The client
    // is held weakly until iteration starts.
    QCoro::AsyncGenerator<InboxSession> events(const QString& id, const CancelToken* cancel = nullptr);

    // The address of one chunk as text: `base` trimmed of "/" at both ends, then the chunk path
    // template (by default "/v1/mac-inbox/sessions/<sessionId>/chunks/{index}") with "{index}"
    // replaced by the index.
    static QString chunkUrl(const QString& base, const QString& sessionId, qint64 index,
                            const std::optional<QString>& chunkPathTemplate);

    // Decodes a reply; a failure is NodeInboxError::message("节点响应解析失败（…）：<first 240 bytes>"),
    // the excerpt with its credentials masked (see CredentialMask).
    template <json::Decodable T>
    static T decode(const QByteArray& body);
    static NodeInboxError decodeFailure(const QString& reason, const QByteArray& body);
    static ErrorFields errorFields(const QByteArray& body);
    // The one table from a transport failure to the node client's error: a failure of the
    // HTTP/1.1 client becomes pinMismatch (a certificate other than the pinned one) or a message
    // with its text; a carrier's TLS failure becomes a message, its pin refusal pinMismatch;
    // anything else (NodeInboxError, Cancelled, ...) is returned unchanged, so mapping twice
    // changes nothing.
    static std::exception_ptr mapTransportError(std::exception_ptr error);
    // Whether dropping the pin and trying once more may help. A caller's cancel never counts.
    static bool isTLSOrCancelError(std::exception_ptr error);

private:
    // The ticket, shared by a client and every client made from it by withRequestDebug().
    struct TicketSlot {
        mutable std::mutex lock;
        QString ticket;
    };

    NodeInboxAPI(QString baseURLString, std::shared_ptr<NodeCarrier> carrier, std::shared_ptr<TLSPinningDelegate> pins,
                 std::shared_ptr<PinRefusals> refusals, std::shared_ptr<TicketSlot> ticket, RequestDebugHook hook);

    // The pin refused the server: noted by the pin and in the record of refusals.
    void noteRefusal() const;
    // The certificate rule of a request sent outside perform() (the event stream), refusals
    // noted as perform() notes them, also once the client is gone.
    std::function<void(const QString&)> certificateCheck(const QUrl& url) const;

    // The shared recipe: base + path as a URL (badURL when invalid), the bearer ticket.
    NodeRequest makeRequest(const QString& urlText, const QString& method, double timeout, bool withTicket) const;
    // Hands the request's record to the debug hook; `names` are the values of the user's names
    // the request carries.
    void emitDebug(const QString& name, const QString& params, const NodeRequest& request,
                   std::optional<qint64> rawBodyBytes, const QList<WrittenName>& names = {}) const;
    Exchange perform(const NodeRequest& request, const CancelToken* cancel);
    template <class T>
    T send(const NodeRequest& request, const CancelToken* cancel);
    // The capabilities request to `base` and its record for the debug hook.
    NodeRequest capabilitiesRequest(const QString& base, const std::optional<QString>& transportName, double timeout,
                                    const QString& pinNote) const;
    // The capabilities an answer carries; an error status or "ok": false fails.
    static NodeCapabilities capabilitiesOf(const Exchange& exchange);
    // The exchange's body decoded as T; a body cut short fails as a parse failure.
    template <json::Decodable T>
    static T decodeWhole(const Exchange& exchange);
    InboxSession sessionCall(const QString& id, const QString& method, const QString& suffix, double timeout,
                             const CancelToken* cancel);
    static QCoro::AsyncGenerator<InboxSession> eventStream(std::weak_ptr<NodeInboxAPI> client, QString id,
                                                           const CancelToken* cancel);

    const QString m_baseURLString;
    const std::shared_ptr<NodeCarrier> m_carrier;
    const std::shared_ptr<TLSPinningDelegate> m_pins;
    const std::shared_ptr<PinRefusals> m_refusals;
    const std::shared_ptr<TicketSlot> m_ticket;
    mutable std::mutex m_lock;
    RequestDebugHook m_onRequestDebug;
    std::atomic<int> m_carrierFallbacks{0};
};

template <json::Decodable T>
T NodeInboxAPI::decode(const QByteArray& body)
{
    try {
        return json::decodeDocument<T>(body);
    } catch (const json::DecodeError& e) {
        throw decodeFailure(e.description(), body);
    }
}

} // namespace quillmer
