#pragma once

#include "base/cancelToken.h"
#include "platform/http3/http3Client.h"
#include "platform/http3/pathPayloadCap.h"
#include "platform/http3/quicTlsSession.h"
#include "platform/http3/udpBatchSocket.h"

#include <nghttp3/nghttp3.h>
#include <ngtcp2/ngtcp2.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmer {

class Http3PendingRequest;

// One QUIC connection carrying HTTP/3 requests, driven by a poll() loop on the calling thread.
// Used once, in one of two ways: run() connects, sends a batch of requests as streams, waits for
// every response (or its error) and closes the connection; serve() keeps the connection open for
// requests that other threads post while it stands (Http3SharedConnection).
class Http3Connection {
public:
    Http3Connection(const Http3ClientOptions& options, const CancelToken* cancel);
    ~Http3Connection();
    Http3Connection(const Http3Connection&) = delete;
    Http3Connection& operator=(const Http3Connection&) = delete;

    std::vector<Http3Result> run(std::vector<Http3Request> requests);

    struct ServeEnd {
        bool broken = false; // the connection failed (handshake, path or peer) instead of idling out
        bool handshakeDone = false;
        // The path stopped carrying data: request bytes went unacknowledged for the stall limit,
        // or nothing at all was heard for the idle limit.
        bool stalled = false;
        bool pathChanged = false; // the local address went away
        int answered = 0; // requests that got a response
        // Requests taken but never sent, when the connection died after its handshake: they are
        // for the next connection (once; a request handed back before fails instead). When the
        // local address went away, also those sent that may be sent again (an idempotent
        // method, a body held whole), a few times each.
        std::vector<std::shared_ptr<Http3PendingRequest>> handedBack;
    };
    // Where a shared connection takes its requests from.
    struct Feed {
        // The requests posted since the last call; empties the wake handle.
        std::function<std::vector<std::shared_ptr<Http3PendingRequest>>()> take;
        int wakeHandle = -1; // readable when requests were posted or withdrawn
        std::function<bool()> stopping; // the owner goes: end once no stream is open
        // Called once the connection has ended, before the requests it failed are completed.
        std::function<void(const ServeEnd&)> ending;
    };
    // Connects to the origin of the first request taken, then sends each request the feed
    // gives as its own stream, completing each as soon as its answer or error is known. A
    // withdrawn request's stream is ended. Ends when the connection fails (every request on it
    // then fails with the failure), when no request was open for `idleClose`, or when the feed
    // stops and no request is open.
    ServeEnd serve(const Feed& feed, std::chrono::milliseconds idleClose);

private:
    struct Stream;

    void addStream(Http3Request request, std::shared_ptr<Http3PendingRequest> pending, ngtcp2_tstamp now);
    bool takeRequests(const Feed& feed);
    void endWithdrawnStreams();
    void deliverResults(ServeEnd& end);
    void dropClosedStreams();

    void connect(const QUrl& origin, ngtcp2_tstamp handshakeDeadline);
    void setUpHttp3();
    void submitPendingRequests();
    void submit(Stream& stream);
    bool writePackets();
    bool flushBatch();
    // True when a send failed with `error` because the local address went away: the connection
    // has then failed with pathChanged.
    bool addressWentAway(int error);
    // Fails the connection with pathChanged, so its requests go on a new one.
    void leaveChangedPath(const QString& why);
    void narrowToPath();
    void followPathSize(ngtcp2_tstamp now);
    // Ends the connection when request bytes wait on a path that stopped carrying data
    // (pathStalled) or whose local address went away without a send failing (pathChanged).
    void checkStall(ngtcp2_tstamp now);
    bool readPackets();
    void handleReadError(int rv);
    void handleExpiry();
    void checkDeadlines();
    void applyStreamShutdowns();
    void closeConnection(ngtcp2_tstamp now);
    void fail(const Http3Error& error);
    void failStream(Stream& stream, Http3Error error);
    bool allDone() const;
    ngtcp2_tstamp nextWakeUp() const;
    // While request bytes wait: a second after the last progress, then once a second.
    ngtcp2_tstamp nextAddressLook() const;
    Stream* streamById(int64_t id) const;

    // ngtcp2 callbacks
    static int onHandshakeCompleted(ngtcp2_conn*, void* self);
    static int onRecvStreamData(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t offset, const uint8_t* data,
                                size_t size, void* self, void* streamData);
    static int onAckedStreamDataOffset(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t size, void* self,
                                       void* streamData);
    static int onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t appErrorCode, void* self,
                             void* streamData);
    static int onStreamReset(ngtcp2_conn*, int64_t id, uint64_t finalSize, uint64_t appErrorCode, void* self,
                             void* streamData);
    static int onStreamStopSending(ngtcp2_conn*, int64_t id, uint64_t appErrorCode, void* self, void* streamData);
    static int onExtendMaxStreamData(ngtcp2_conn*, int64_t id, uint64_t maxData, void* self, void* streamData);
    static void onRand(uint8_t* dest, size_t size, const ngtcp2_rand_ctx*);
    static int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t size, void* self);

    // nghttp3 callbacks
    static int onH3AckedData(nghttp3_conn*, int64_t id, uint64_t size, void* self, void* streamData);
    static int onH3StreamClose(nghttp3_conn*, int64_t id, uint64_t appErrorCode, void* self, void* streamData);
    static int onH3RecvData(nghttp3_conn*, int64_t id, const uint8_t* data, size_t size, void* self, void* streamData);
    static int onH3DeferredConsume(nghttp3_conn*, int64_t id, size_t consumed, void* self, void* streamData);
    static int onH3RecvHeader(nghttp3_conn*, int64_t id, int32_t token, nghttp3_rcbuf* name, nghttp3_rcbuf* value,
                              uint8_t flags, void* self, void* streamData);
    static int onH3EndHeaders(nghttp3_conn*, int64_t id, int fin, void* self, void* streamData);
    static int onH3EndStream(nghttp3_conn*, int64_t id, void* self, void* streamData);
    static int onH3StopSending(nghttp3_conn*, int64_t id, uint64_t appErrorCode, void* self, void* streamData);
    static int onH3ResetStream(nghttp3_conn*, int64_t id, uint64_t appErrorCode, void* self, void* streamData);
    static nghttp3_ssize readBody(nghttp3_conn*, int64_t id, nghttp3_vec* vec, size_t count, uint32_t* flags,
                                  void* self, void* streamData);

    const Http3ClientOptions& m_options;
    const CancelToken* m_cancel;
    std::vector<std::unique_ptr<Stream>> m_streams;
    QByteArray m_authority;

    UdpBatchSocket m_socket;
    sockaddr_storage m_localAddress{};
    socklen_t m_localLength = 0;
    sockaddr_storage m_remoteAddress{};
    socklen_t m_remoteLength = 0;
    ngtcp2_path m_path{};
    size_t m_maxPayload = UdpBatchSocket::kMaxDatagram; // the largest UDP payload sent
    PathPayloadCap m_payloadCap{UdpBatchSocket::kMaxDatagram, false}; // what the path carries now

    std::unique_ptr<QuicTlsSession> m_tls;
    ngtcp2_conn* m_conn = nullptr;
    nghttp3_conn* m_h3 = nullptr;
    ngtcp2_connection_close_error m_closeError{};

    ngtcp2_tstamp m_handshakeDeadline = 0;
    bool m_handshakeDone = false;
    bool m_peerClosed = false; // draining: the peer closed, send nothing more
    bool m_closed = false;
    bool m_broken = false; // failed as a whole: every request on it has its error
    bool m_stalled = false; // ... because the path stopped carrying data
    bool m_pathChanged = false; // ... because the local address went away
    ngtcp2_tstamp m_lastProgress = 0; // a request byte acknowledged or received, or none waiting
    bool m_waitingOnPath = false; // request bytes wait for an acknowledgement only the path can bring
    ngtcp2_tstamp m_nextAddressLook = 0; // not before then is the local address looked at again
    int m_answered = 0; // requests of a shared connection that got a response
    std::optional<Http3Error> m_fatal; // set by a callback that must end the connection
};

} // namespace quillmer
