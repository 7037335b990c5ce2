#include "platform/http3/http3Connection.h"

#include "base/hostLookup.h"
#include "platform/http3/http3PendingRequest.h"
#include "platform/http3/quicBasics.h"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>
#include <utility>

#include <netdb.h>
#include <poll.h>

Q_LOGGING_CATEGORY(lcHttp3, "quillmer.http3")

namespace quillmer {

namespace {

using Kind = Http3Error::Kind;
using QuicBasics::kMiB;

// Room for a burst of a large upload's acknowledgements and a download's packets.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// The most header bytes a response may send (each field counted as name + value + 32, as
// HTTP/3 counts a field section); a server sending more fails its request rather than
// growing our memory without bound.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// A PING after this long without packets keeps a connection open while a request waits.
constexpr ngtcp2_duration kKeepAlive = 5 * NGTCP2_SECONDS;
// How often one request is handed to a new connection because the local address went away.
constexpr int kMostPathHandbacks = 3;
// How long request bytes may wait for an acknowledgement before the connection looks whether its
// local address is still the one the kernel would use, and how often it looks again.
constexpr ngtcp2_duration kAddressLookAfter = NGTCP2_SECONDS;

// Whether a request that may have reached the server can be sent once more as it was: a method
// whose repetition changes nothing, with a body still held whole.
bool replayable(const Http3Request& request)
{
    const QByteArray& method = request.method;
    return !request.bodySource
        && (method == "PUT" || method == "GET" || method == "HEAD" || method == "DELETE" || method == "OPTIONS");
}

// Errors of a send by which the kernel says no route or local address leads to the peer now.
bool mayMeanAddressGone(int error)
{
    return error == ENETUNREACH || error == EADDRNOTAVAIL || error == EINVAL;
}

ngtcp2_tstamp afterMs(ngtcp2_tstamp from, std::chrono::milliseconds duration)
{
    return from + uint64_t(std::max<int64_t>(0, duration.count())) * NGTCP2_MILLISECONDS;
}

// The field points into `name` and `value`, which must outlive its use.
nghttp3_nv headerField(const char* name, size_t nameSize, const QByteArray& value)
{
    return nghttp3_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name)),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(value.constData())), nameSize, size_t(value.size()),
                      NGHTTP3_NV_FLAG_NONE};
}

template <size_t N>
nghttp3_nv headerField(const char (&name)[N], const QByteArray& value)
{
    return headerField(name, N - 1, value);
}

nghttp3_nv headerField(const QByteArray& name, const QByteArray& value)
{
    return headerField(name.constData(), size_t(name.size()), value);
}

// Headers that belong to a TCP connection and must not appear in an HTTP/3 request.
bool isConnectionHeader(const QByteArray& lowerName)
{
    return lowerName == "connection" || lowerName == "keep-alive" || lowerName == "host"
        || lowerName == "transfer-encoding" || lowerName == "upgrade" || lowerName == "proxy-connection"
        || lowerName == "te";
}

QString closeReason(const ngtcp2_connection_close_error& error)
{
    QString text = QStringLiteral("错误码 0x%1").arg(error.error_code, 0, 16);
    if (error.reasonlen > 0)
        text += QStringLiteral("，")
            + QString::fromUtf8(reinterpret_cast<const char*>(error.reason), qsizetype(error.reasonlen));
    return text;
}

HostLookup::AddressList resolve(const QByteArray& host, int port, ngtcp2_tstamp deadline, const CancelToken* cancel)
{
    // ngtcp2 time stamps count nanoseconds of CLOCK_MONOTONIC, the steady clock's own.
    const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
    HostLookup::Result found = HostLookup::resolve(host, port, SOCK_DGRAM, until, cancel);
    switch (found.outcome) {
    case HostLookup::Outcome::resolved:
        break;
    case HostLookup::Outcome::failed:
        throw Http3Error(Kind::resolveFailed,
                         QString::fromUtf8(host) + QStringLiteral("（")
                             + QString::fromLocal8Bit(gai_strerror(found.status)) + QStringLiteral("）"));
    case HostLookup::Outcome::cancelled:
        throw Http3Error(Kind::cancelled);
    case HostLookup::Outcome::timedOut:
        throw Http3Error(Kind::timedOut, QStringLiteral("域名解析未完成"));
    }
    return std::move(found.addresses);
}

} // namespace

struct Http3Connection::Stream {
    Http3Request request;
    // Of the whole exchange; until the stream opens, of the wait for it.
    ngtcp2_tstamp deadline = 0;
    // From the stream's opening on, moved on by every byte of this request that moves.
    ngtcp2_tstamp idleDeadline = UINT64_MAX;
    int64_t id = -1;
    // The server holds its body back (flow control, or it wants no more of it): no
    // acknowledgement is due from the path meanwhile.
    bool serverHolds = false;
    bool bodyHanded = false; // `request.body` is with nghttp3
    std::deque<QByteArray> unacked; // body pieces sent but not yet acknowledged
    size_t frontAcked = 0; // acknowledged bytes of unacked.front()
    Http3Response response;
    bool headersDone = false;
    size_t headerBytes = 0; // of the response's header sections, interim ones included
    bool finished = false;
    bool shutdownPending = false; // reset our side at the next turn of the loop
    std::optional<Http3Error> error;
    // Of a shared connection: the caller waiting for this request, whether its result went to
    // it, and whether QUIC has closed the stream (only then may the stream be dropped: until its
    // body is acknowledged, nghttp3 may send it again from our buffers).
    std::shared_ptr<Http3PendingRequest> pending;
    bool delivered = false;
    bool quicClosed = false;

    bool done() const { return finished || error.has_value(); }
    ngtcp2_tstamp expiry() const { return std::min(deadline, idleDeadline); }
    void moved(ngtcp2_tstamp now)
    {
        if (request.idleTimeout.count() > 0)
            idleDeadline = afterMs(now, request.idleTimeout);
    }

    void acknowledge(uint64_t size)
    {
        while (size > 0 && !unacked.empty()) {
            const uint64_t left = uint64_t(unacked.front().size()) - frontAcked;
            if (size < left) {
                frontAcked += size;
                return;
            }
            size -= left;
            unacked.pop_front();
            frontAcked = 0;
        }
    }
};

Http3Connection::Http3Connection(const Http3ClientOptions& options, const CancelToken* cancel)
    : m_options(options)
    , m_cancel(cancel)
{
    ngtcp2_connection_close_error_default(&m_closeError);
}

Http3Connection::~Http3Connection()
{
    if (m_h3)
        nghttp3_conn_del(m_h3);
    if (m_conn)
        ngtcp2_conn_del(m_conn);
}

std::vector<Http3Result> Http3Connection::run(std::vector<Http3Request> requests)
{
    const ngtcp2_tstamp start = QuicBasics::monotonicNow();
    auto shortest = m_options.handshakeTimeout;
    for (auto& request : requests) {
        shortest = std::min(shortest, request.timeout);
        addStream(std::move(request), nullptr, start);
    }

    try {
        connect(m_streams.front()->request.url, afterMs(start, shortest));
    } catch (const Http3Error& error) {
        fail(error);
    }

    while (!allDone()) {
        if (m_cancel && m_cancel->isCancelled()) {
            fail(Http3Error(Kind::cancelled));
            break;
        }
        if (m_handshakeDone)
            submitPendingRequests();
        if (!writePackets() || allDone())
            break;

        const ngtcp2_tstamp now = QuicBasics::monotonicNow();
        const ngtcp2_tstamp wake = nextWakeUp();
        // Nanosecond precision: pacing gaps are often far below a millisecond, and rounding
        // them up to one caps a connection at one send quantum per millisecond.
        const uint64_t waitNs = wake <= now ? 0 : std::min<uint64_t>(wake - now, NGTCP2_SECONDS);
        const timespec timeout{time_t(waitNs / NGTCP2_SECONDS), long(waitNs % NGTCP2_SECONDS)};
        pollfd fds[2] = {{m_socket.fd(), short(POLLIN | (m_socket.pending() ? POLLOUT : 0)), 0},
                         {m_cancel ? m_cancel->waitHandle() : -1, POLLIN, 0}};
        if (::ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            fail(Http3Error(Kind::networkFailed, QString::fromLocal8Bit(strerror(errno))));
            break;
        }
        if ((fds[0].revents & (POLLIN | POLLERR)) && !readPackets())
            break;
        applyStreamShutdowns();
        handleExpiry();
        checkDeadlines();
    }

    closeConnection(QuicBasics::monotonicNow());

    std::vector<Http3Result> results;
    results.reserve(m_streams.size());
    for (auto& stream : m_streams) {
        Http3Result result;
        if (stream->error) {
            result.error = std::move(stream->error);
        } else {
            stream->response.peerFingerprintHex = m_tls ? m_tls->peerFingerprint() : QString();
            result.response = std::move(stream->response);
        }
        results.push_back(std::move(result));
    }
    return results;
}

Http3Connection::ServeEnd Http3Connection::serve(const Feed& feed, std::chrono::milliseconds idleClose)
{
    ServeEnd end;
    takeRequests(feed);
    if (m_streams.empty())
        return end;
    ngtcp2_tstamp now = QuicBasics::monotonicNow();
    try {
        connect(m_streams.front()->request.url, afterMs(now, m_options.handshakeTimeout));
    } catch (const Http3Error& error) {
        fail(error);
    }

    ngtcp2_tstamp idleSince = now;
    while (!m_broken) {
        takeRequests(feed);
        endWithdrawnStreams();
        if (m_handshakeDone)
            submitPendingRequests();
        if (!writePackets())
            break;
        deliverResults(end);
        dropClosedStreams();

        now = QuicBasics::monotonicNow();
        ngtcp2_tstamp wake = nextWakeUp();
        if (!m_streams.empty()) {
            idleSince = now;
        } else {
            const ngtcp2_tstamp closeAt = afterMs(idleSince, idleClose);
            if (now >= closeAt || feed.stopping())
                break;
            wake = std::min(wake, closeAt);
        }
        const uint64_t waitNs = wake <= now ? 0 : std::min<uint64_t>(wake - now, NGTCP2_SECONDS);
        const timespec timeout{time_t(waitNs / NGTCP2_SECONDS), long(waitNs % NGTCP2_SECONDS)};
        pollfd fds[2] = {{m_socket.fd(), short(POLLIN | (m_socket.pending() ? POLLOUT : 0)), 0},
                         {feed.wakeHandle, POLLIN, 0}};
        if (::ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            fail(Http3Error(Kind::networkFailed, QString::fromLocal8Bit(strerror(errno)), m_handshakeDone));
            break;
        }
        if ((fds[0].revents & (POLLIN | POLLERR)) && !readPackets())
            break;
        applyStreamShutdowns();
        handleExpiry();
        checkDeadlines();
    }

    end.broken = m_broken;
    end.handshakeDone = m_handshakeDone;
    end.stalled = m_stalled;
    end.pathChanged = m_pathChanged;
    end.answered = m_answered;
    // The owner counts a lost connection before any caller learns of it, so that a caller that
    // asks at once finds it counted.
    if (feed.ending)
        feed.ending(end);
    deliverResults(end);
    closeConnection(QuicBasics::monotonicNow());
    return end;
}

void Http3Connection::addStream(Http3Request request, std::shared_ptr<Http3PendingRequest> pending, ngtcp2_tstamp now)
{
    // The request's own limits start when its stream opens (submit()); until then it waits for
    // the handshake and for the server to allow another stream, at most as long as its whole
    // exchange may take.
    auto stream = std::make_unique<Stream>();
    stream->deadline = afterMs(now, request.timeout);
    stream->request = std::move(request);
    stream->pending = std::move(pending);
    m_streams.push_back(std::move(stream));
}

bool Http3Connection::takeRequests(const Feed& feed)
{
    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    auto taken = feed.take();
    for (auto& pending : taken)
        addStream(pending->request(), pending, now);
    return !taken.empty();
}

void Http3Connection::endWithdrawnStreams()
{
    for (auto& stream : m_streams) {
        if (stream->done() || !stream->pending || !stream->pending->withdrawn())
            continue;
        failStream(*stream, Http3Error(Kind::cancelled, {}, stream->id >= 0));
        if (stream->id >= 0)
            stream->shutdownPending = true;
    }
}

void Http3Connection::deliverResults(ServeEnd& end)
{
    for (auto& stream : m_streams) {
        if (!stream->pending || stream->delivered || !stream->done())
            continue;
        stream->delivered = true;
        Http3PendingRequest& pending = *stream->pending;
        if (m_broken && m_handshakeDone && stream->error && !pending.withdrawn()) {
            // The local address went away: the request goes on a new connection from the new
            // one, sent or not, when sending it again is harmless.
            if (m_pathChanged && (stream->id < 0 || replayable(pending.request()))
                && pending.pathHandbacks < kMostPathHandbacks) {
                ++pending.pathHandbacks;
                end.handedBack.push_back(stream->pending);
                continue;
            }
            // Never sent on a connection that died after its handshake: the next one takes it.
            if (!m_pathChanged && stream->id < 0 && !pending.handedBack) {
                pending.handedBack = true;
                end.handedBack.push_back(stream->pending);
                continue;
            }
        }
        Http3Result result;
        if (stream->error) {
            result.error = *stream->error;
        } else {
            stream->response.peerFingerprintHex = m_tls ? m_tls->peerFingerprint() : QString();
            result.response = std::move(stream->response);
        }
        stream->pending->complete(std::move(result));
    }
}

void Http3Connection::dropClosedStreams()
{
    std::erase_if(m_streams,
                  [](const auto& stream) { return stream->delivered && (stream->id < 0 || stream->quicClosed); });
}

void Http3Connection::connect(const QUrl& origin, ngtcp2_tstamp handshakeDeadline)
{
    if (origin.scheme() != QLatin1String("https") || origin.host().isEmpty())
        throw Http3Error(Kind::badURL);
    const QString host = origin.host(QUrl::FullyEncoded);
    const int port = origin.port(443);
    const QByteArray hostBytes = host.toUtf8();
    m_authority = (host.contains(u':') ? "[" + hostBytes + "]" : hostBytes)
        + (port == 443 ? QByteArray() : ":" + QByteArray::number(port));

    const HostLookup::AddressList found = resolve(hostBytes, port, handshakeDeadline, m_cancel);
    std::memcpy(&m_remoteAddress, found->ai_addr, found->ai_addrlen);
    m_remoteLength = found->ai_addrlen;

    try {
        m_socket.connectTo(reinterpret_cast<sockaddr*>(&m_remoteAddress), m_remoteLength);
    } catch (const std::system_error& error) {
        throw Http3Error(Kind::networkFailed, QString::fromLocal8Bit(strerror(error.code().value())));
    }
    m_socket.setBufferSizes(kSocketBufferBytes, UdpBatchSocket::BufferLimit::system);
    m_localAddress = m_socket.localAddress();
    m_localLength = m_socket.localLength();
    m_path.local = {reinterpret_cast<ngtcp2_sockaddr*>(&m_localAddress), m_localLength};
    m_path.remote = {reinterpret_cast<ngtcp2_sockaddr*>(&m_remoteAddress), m_remoteLength};

    ngtcp2_cid dcid{};
    ngtcp2_cid scid{};
    dcid.datalen = NGTCP2_MAX_CIDLEN;
    scid.datalen = 16;
    gnutls_rnd(GNUTLS_RND_RANDOM, dcid.data, dcid.datalen);
    gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen);

    ngtcp2_callbacks callbacks{};
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    QuicBasics::setCryptoCallbacks(callbacks);
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    callbacks.handshake_completed = onHandshakeCompleted;
    callbacks.recv_stream_data = onRecvStreamData;
    callbacks.acked_stream_data_offset = onAckedStreamDataOffset;
    callbacks.stream_close = onStreamClose;
    callbacks.stream_reset = onStreamReset;
    callbacks.stream_stop_sending = onStreamStopSending;
    callbacks.extend_max_stream_data = onExtendMaxStreamData;
    callbacks.rand = onRand;
    callbacks.get_new_connection_id = onNewConnectionId;

    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now;
    settings.handshake_timeout = handshakeDeadline > now ? handshakeDeadline - now : 1;
    settings.max_window = 24 * kMiB;
    settings.max_stream_window = 16 * kMiB;
    // A node on this machine is reached over loopback, whose 64 KiB MTU no other link cuts down:
    // datagrams as large as one send carries, as TCP's segments are there. Each packet costs
    // the same bookkeeping, header protection and acknowledgement whatever its size. Elsewhere
    // the path MTU is unknown: ngtcp2 discovers it, up to an Ethernet frame or the first link's
    // MTU, whichever is smaller.
    m_maxPayload = m_socket.largestDatagram();
    m_payloadCap = PathPayloadCap(m_maxPayload, m_maxPayload <= UdpBatchSocket::kMaxDatagram);
    settings.no_tx_udp_payload_size_shaping = m_maxPayload > UdpBatchSocket::kMaxDatagram ? 1 : 0;
    settings.max_tx_udp_payload_size = m_maxPayload;
    // BBR paces to the measured bottleneck rate instead of halving on every loss: with ngtcp2's
    // default (cubic) a chunk upload collapsed to 0.3 of the rate cap at 2 % random loss and
    // 0.15 on a 150 ms path at 0.5 %; BBR reached 0.8 and 0.64 there (bbr2: 0.8 and 0.26-0.57).
    settings.cc_algo = NGTCP2_CC_ALGO_BBR;
    m_handshakeDeadline = handshakeDeadline;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = 4 * kMiB;
    params.initial_max_stream_data_uni = 256 * 1024;
    params.initial_max_data = 16 * kMiB;
    params.initial_max_streams_bidi = 0;
    params.initial_max_streams_uni = 16;
    // The connection outlives the slowest request's own idle limit; PINGs keep it open while
    // an answer is being prepared, so only the request limits end a quiet exchange.
    std::chrono::milliseconds longestIdle{30'000};
    for (const auto& stream : m_streams)
        longestIdle = std::max(longestIdle, stream->request.idleTimeout);
    params.max_idle_timeout = uint64_t(longestIdle.count()) * NGTCP2_MILLISECONDS;

    if (ngtcp2_conn_client_new(&m_conn, &dcid, &scid, &m_path, NGTCP2_PROTO_VER_V1, &callbacks, &settings, &params,
                               nullptr, this)
        != 0) {
        throw Http3Error(Kind::networkFailed, QStringLiteral("ngtcp2_conn_client_new"));
    }
    ngtcp2_conn_set_keep_alive_timeout(m_conn, kKeepAlive);
    m_tls = std::make_unique<QuicTlsSession>(host, m_options.pinnedFingerprintHex);
    m_tls->attach(m_conn);
}

void Http3Connection::setUpHttp3()
{
    nghttp3_callbacks callbacks{};
    callbacks.acked_stream_data = onH3AckedData;
    callbacks.stream_close = onH3StreamClose;
    callbacks.recv_data = onH3RecvData;
    callbacks.deferred_consume = onH3DeferredConsume;
    callbacks.recv_header = onH3RecvHeader;
    callbacks.end_headers = onH3EndHeaders;
    callbacks.end_stream = onH3EndStream;
    callbacks.stop_sending = onH3StopSending;
    callbacks.reset_stream = onH3ResetStream;

    nghttp3_settings settings;
    nghttp3_settings_default(&settings);
    if (nghttp3_conn_client_new(&m_h3, &callbacks, &settings, nullptr, this) != 0)
        throw Http3Error(Kind::protocolError, QStringLiteral("nghttp3_conn_client_new"));

    int64_t control = -1;
    int64_t encoder = -1;
    int64_t decoder = -1;
    if (ngtcp2_conn_open_uni_stream(m_conn, &control, nullptr) != 0
        || ngtcp2_conn_open_uni_stream(m_conn, &encoder, nullptr) != 0
        || ngtcp2_conn_open_uni_stream(m_conn, &decoder, nullptr) != 0
        || nghttp3_conn_bind_control_stream(m_h3, control) != 0
        || nghttp3_conn_bind_qpack_streams(m_h3, encoder, decoder) != 0) {
        throw Http3Error(Kind::protocolError, QStringLiteral("服务器不允许打开控制流"));
    }
}

void Http3Connection::submitPendingRequests()
{
    for (auto& stream : m_streams) {
        if (stream->id >= 0 || stream->done())
            continue;
        if (ngtcp2_conn_get_streams_bidi_left(m_conn) == 0)
            return; // more once the server raises the limit
        submit(*stream);
    }
}

void Http3Connection::submit(Stream& stream)
{
    const Http3Request& request = stream.request;
    const QUrl& url = request.url;
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        failStream(stream, Http3Error(Kind::badURL));
        return;
    }
    if (ngtcp2_conn_open_bidi_stream(m_conn, &stream.id, &stream) != 0) {
        stream.id = -1;
        return;
    }
    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    stream.deadline = afterMs(now, request.timeout);
    stream.moved(now);

    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += "?" + url.query(QUrl::FullyEncoded).toUtf8();

    // The fields point into these arrays (which never reallocate: reserved for every
    // header and the length); nghttp3 copies them while submitting.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(request.headers.size()) * 2 + 2);
    const QByteArray scheme("https");
    std::vector<nghttp3_nv> fields;
    fields.push_back(headerField(":method", request.method));
    fields.push_back(headerField(":scheme", scheme));
    fields.push_back(headerField(":authority", m_authority));
    fields.push_back(headerField(":path", path));
    bool hasLength = false;
    for (const auto& [name, value] : request.headers) {
        storage.push_back(name.toLower());
        if (isConnectionHeader(storage.back()))
            continue;
        hasLength = hasLength || storage.back() == "content-length";
        fields.push_back(headerField(storage.back(), value));
    }
    if (!hasLength) {
        qint64 length = -1;
        if (request.bodySource)
            length = request.bodySourceLength;
        else if (request.hasBody() || request.method == "PUT" || request.method == "POST")
            length = request.body.size();
        if (length >= 0) {
            storage.push_back(QByteArray::number(length));
            fields.push_back(headerField("content-length", storage.back()));
        }
    }

    nghttp3_data_reader reader{readBody};
    const int rv = nghttp3_conn_submit_request(m_h3, stream.id, fields.data(), fields.size(),
                                               request.hasBody() ? &reader : nullptr, &stream);
    if (rv != 0)
        failStream(stream, Http3Error(Kind::protocolError, QString::fromUtf8(nghttp3_strerror(rv)), true));
}

bool Http3Connection::writePackets()
{
    if (m_closed || !m_conn || m_peerClosed)
        return !m_closed;
    if (m_socket.pending()) {
        if (!flushBatch())
            return false;
        if (m_socket.pending())
            return true; // the socket is still full
    }

    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    // Packets are as large as the path is known to carry; ngtcp2 keeps to what its discovery
    // found, but is given room up to the cap so that its path MTU probes (larger) fit. The cap
    // keeps both below a path that has narrowed since (PathPayloadCap).
    const size_t room = m_payloadCap.value();
    const size_t maxSize = std::min(room, ngtcp2_conn_get_path_max_tx_udp_payload_size(m_conn));
    const size_t budget = std::clamp<size_t>(ngtcp2_conn_get_send_quantum(m_conn) / maxSize, 1, 64);
    m_socket.startBatch(maxSize);

    for (size_t sent = 0; sent < budget;) {
        int64_t streamId = -1;
        int fin = 0;
        nghttp3_vec vec[16];
        nghttp3_ssize count = 0;
        if (m_h3 && ngtcp2_conn_get_max_data_left(m_conn) > 0) {
            count = nghttp3_conn_writev_stream(m_h3, &streamId, &fin, vec, std::size(vec));
            if (count < 0) {
                ngtcp2_connection_close_error_set_application_error(
                    &m_closeError, nghttp3_err_infer_quic_app_error_code(int(count)), nullptr, 0);
                fail(Http3Error(Kind::protocolError, QString::fromUtf8(nghttp3_strerror(int(count))), true));
                return false;
            }
        }

        ngtcp2_ssize accepted = -1;
        ngtcp2_pkt_info info{};
        const uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE | (fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
        const ngtcp2_ssize written = ngtcp2_conn_writev_stream(
            m_conn, nullptr, &info, m_socket.packetSpace(), std::min(room, m_socket.packetRoom()), &accepted, flags,
            streamId, reinterpret_cast<const ngtcp2_vec*>(vec), size_t(count), now);

        if (written < 0) {
            switch (written) {
            case NGTCP2_ERR_STREAM_DATA_BLOCKED:
                nghttp3_conn_block_stream(m_h3, streamId);
                if (Stream* blocked = streamById(streamId))
                    blocked->serverHolds = true;
                continue;
            case NGTCP2_ERR_STREAM_SHUT_WR:
                nghttp3_conn_shutdown_stream_write(m_h3, streamId);
                continue;
            case NGTCP2_ERR_WRITE_MORE:
                if (nghttp3_conn_add_write_offset(m_h3, streamId, size_t(accepted)) != 0) {
                    fail(Http3Error(Kind::protocolError, QStringLiteral("nghttp3_conn_add_write_offset"), true));
                    return false;
                }
                continue;
            default:
                ngtcp2_connection_close_error_set_transport_error_liberr(&m_closeError, int(written), nullptr, 0);
                fail(
                    Http3Error(Kind::protocolError, QString::fromUtf8(ngtcp2_strerror(int(written))), m_handshakeDone));
                return false;
            }
        }
        if (accepted >= 0 && streamId >= 0 && nghttp3_conn_add_write_offset(m_h3, streamId, size_t(accepted)) != 0) {
            fail(Http3Error(Kind::protocolError, QStringLiteral("nghttp3_conn_add_write_offset"), true));
            return false;
        }
        if (written == 0)
            break;
        ++sent;
        // A batch goes out as one send: full-size packets, the last one possibly shorter.
        if (m_socket.addPacket(size_t(written))) {
            if (!flushBatch())
                return false;
            if (m_socket.pending())
                break;
        }
    }
    if (m_socket.pending() && !flushBatch())
        return false;
    ngtcp2_conn_update_pkt_tx_time(m_conn, now);
    return true;
}

bool Http3Connection::flushBatch()
{
    const UdpBatchSocket::SendOutcome outcome = m_socket.flush();
    const int error = errno;
    // Larger than the first link now carries, or an ICMP "fragmentation needed" about an earlier
    // datagram: packets keep below what the path carries from here on. Those dropped are lost
    // to ngtcp2, which sends their data again in packets that fit.
    if (m_socket.takeTooLargeReport())
        narrowToPath();
    switch (outcome) {
    case UdpBatchSocket::SendOutcome::sent:
    case UdpBatchSocket::SendOutcome::blocked: // kept until the socket has room
        return true;
    case UdpBatchSocket::SendOutcome::dropped:
        // Otherwise a report about the path, which QUIC's loss detection judges.
        return !addressWentAway(m_socket.lastRefusal());
    case UdpBatchSocket::SendOutcome::failed:
        break;
    }
    if (!addressWentAway(error))
        fail(Http3Error(Kind::networkFailed, QString::fromLocal8Bit(strerror(error)), m_handshakeDone));
    return false;
}

bool Http3Connection::addressWentAway(int error)
{
    if (!m_handshakeDone || !mayMeanAddressGone(error) || !m_socket.localAddressChanged())
        return false;
    leaveChangedPath(QString::fromLocal8Bit(strerror(error)));
    return true;
}

void Http3Connection::leaveChangedPath(const QString& why)
{
    qCInfo(lcHttp3).noquote() << "the local address of the connection to" << m_authority << "went away:" << why;
    m_pathChanged = true;
    fail(Http3Error(Kind::pathChanged, why));
}

void Http3Connection::narrowToPath()
{
    const size_t path = m_socket.largestDatagram();
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(m_conn, &stat);
    if (m_payloadCap.narrowTo(path, stat.pto_count, QuicBasics::monotonicNow()))
        qCInfo(lcHttp3).noquote() << "the path to" << m_authority << "carries" << path
                                  << "bytes per datagram now; packets of" << m_payloadCap.value() << "from here on";
}

void Http3Connection::followPathSize(ngtcp2_tstamp now)
{
    if (!m_conn || !m_handshakeDone)
        return;
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(m_conn, &stat);
    const size_t packetSize = std::min(m_payloadCap.value(), ngtcp2_conn_get_path_max_tx_udp_payload_size(m_conn));
    if (m_payloadCap.probeTimedOut(stat.pto_count, packetSize, now)) {
        qCInfo(lcHttp3).noquote() << "packets of" << packetSize << "bytes to" << m_authority
                                  << "go unanswered; packets of" << m_payloadCap.value() << "from here on";
    } else if (m_payloadCap.raiseIfDue(now)) {
        qCInfo(lcHttp3).noquote() << "trying packets of" << packetSize << "bytes to" << m_authority << "again";
    }
}

void Http3Connection::checkStall(ngtcp2_tstamp now)
{
    if (!m_conn || !m_handshakeDone || m_broken || m_options.stalledPathLimit.count() <= 0)
        return;
    // Request bytes out that only the path can move on: not held back by the server (its flow
    // control, or a body it stopped reading), so their acknowledgement is what is missing.
    const bool waiting = ngtcp2_conn_get_max_data_left(m_conn) > 0
        && std::any_of(m_streams.begin(), m_streams.end(), [](const auto& stream) {
                             return stream->id >= 0 && !stream->done() && !stream->unacked.empty()
                                 && !stream->serverHolds;
                         });
    m_waitingOnPath = waiting;
    if (!waiting) {
        m_lastProgress = now;
        return;
    }
    // A local address can go away without a send failing (the kernel may go on sending IPv6 from
    // an address the machine no longer has, and nothing comes back): data that stops moving is
    // the sign, so the connection looks whether the kernel would now leave from another address.
    if (now >= nextAddressLook()) {
        m_nextAddressLook = now + kAddressLookAfter;
        if (m_socket.localAddressChanged()) {
            leaveChangedPath(QStringLiteral("数据停止确认"));
            return;
        }
    }
    if (now < afterMs(m_lastProgress, m_options.stalledPathLimit))
        return;
    m_stalled = true;
    fail(Http3Error(Kind::pathStalled,
                    QStringLiteral("%1 秒未确认任何数据").arg(double(m_options.stalledPathLimit.count()) / 1000.0)));
}

bool Http3Connection::readPackets()
{
    const auto handle = [this](const UdpBatchSocket::Datagram& datagram) {
        ngtcp2_pkt_info info{};
        const int rv = ngtcp2_conn_read_pkt(m_conn, &m_path, &info, datagram.data, datagram.size,
                                            QuicBasics::monotonicNow());
        if (rv != 0) {
            handleReadError(rv);
            return false;
        }
        if (m_fatal) {
            fail(*m_fatal);
            return false;
        }
        return true;
    };
    for (;;) {
        switch (m_socket.receive(handle)) {
        case UdpBatchSocket::ReadOutcome::drained:
            return true;
        case UdpBatchSocket::ReadOutcome::stopped:
            return false;
        case UdpBatchSocket::ReadOutcome::failed:
            break;
        }
        const int error = errno;
        if (UdpBatchSocket::reportsNetworkError(error) && (m_handshakeDone || error == EMSGSIZE)) {
            // An ICMP message about one datagram: once the connection stands, QUIC's own loss
            // detection and idle time-out judge the path, not one message that anyone on it may
            // forge. "Fragmentation needed" names the size the path carries now: packets keep
            // below it (never below QUIC's least size, whatever a forged message says).
            qCInfo(lcHttp3).noquote() << "ICMP error on the path to" << m_authority
                                      << "reported:" << QString::fromLocal8Bit(strerror(error));
            if (error == EMSGSIZE)
                narrowToPath();
            continue;
        }
        if (error == ECONNREFUSED) {
            fail(Http3Error(Kind::handshakeFailed, QStringLiteral("UDP 端口不可达")));
            return false;
        }
        fail(Http3Error(Kind::networkFailed, QString::fromLocal8Bit(strerror(error)), m_handshakeDone));
        return false;
    }
}

void Http3Connection::handleReadError(int rv)
{
    if (m_tls && m_tls->pinRefused()) {
        // However the library words the failed handshake, a refused certificate is what ended
        // it, and it must never count as a QUIC failure that HTTPS over TCP could get around.
        if (rv == NGTCP2_ERR_CRYPTO)
            ngtcp2_connection_close_error_set_transport_error_tls_alert(&m_closeError,
                                                                        ngtcp2_conn_get_tls_alert(m_conn), nullptr, 0);
        fail(Http3Error(Kind::pinMismatch));
        return;
    }
    if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
        m_peerClosed = true;
        ngtcp2_connection_close_error received;
        ngtcp2_conn_get_connection_close_error(m_conn, &received);
        fail(Http3Error(m_handshakeDone ? Kind::connectionClosed : Kind::handshakeFailed, closeReason(received),
                        m_handshakeDone, received.error_code));
        return;
    }
    if (m_fatal) {
        fail(*m_fatal);
        return;
    }
    if (rv == NGTCP2_ERR_CRYPTO) {
        ngtcp2_connection_close_error_set_transport_error_tls_alert(&m_closeError, ngtcp2_conn_get_tls_alert(m_conn),
                                                                    nullptr, 0);
        fail(Http3Error(Kind::handshakeFailed, QStringLiteral("TLS 警报 %1").arg(ngtcp2_conn_get_tls_alert(m_conn))));
        return;
    }
    if (rv == NGTCP2_ERR_DROP_CONN) {
        m_peerClosed = true;
        fail(Http3Error(m_handshakeDone ? Kind::connectionClosed : Kind::handshakeFailed,
                        QString::fromUtf8(ngtcp2_strerror(rv)), m_handshakeDone));
        return;
    }
    ngtcp2_connection_close_error_set_transport_error_liberr(&m_closeError, rv, nullptr, 0);
    fail(Http3Error(m_handshakeDone ? Kind::protocolError : Kind::handshakeFailed,
                    QString::fromUtf8(ngtcp2_strerror(rv)), m_handshakeDone));
}

void Http3Connection::handleExpiry()
{
    if (!m_conn || m_closed || m_peerClosed)
        return;
    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    if (ngtcp2_conn_get_expiry(m_conn) > now)
        return;
    const int rv = ngtcp2_conn_handle_expiry(m_conn, now);
    if (rv == 0)
        return;
    m_peerClosed = true; // an idle or handshake time-out closes silently
    if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
        fail(Http3Error(Kind::timedOut, QStringLiteral("握手未完成")));
    } else if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        m_stalled = m_handshakeDone; // nothing heard for the idle limit: the path went silent
        fail(Http3Error(Kind::timedOut, QStringLiteral("连接空闲超时"), m_handshakeDone));
    } else {
        fail(Http3Error(Kind::protocolError, QString::fromUtf8(ngtcp2_strerror(rv)), m_handshakeDone));
    }
}

void Http3Connection::checkDeadlines()
{
    const ngtcp2_tstamp now = QuicBasics::monotonicNow();
    if (!m_handshakeDone && m_conn && now >= m_handshakeDeadline) {
        fail(Http3Error(Kind::timedOut, QStringLiteral("握手未完成")));
        return;
    }
    for (auto& stream : m_streams) {
        if (!stream->done() && now >= stream->expiry()) {
            failStream(*stream, Http3Error(Kind::timedOut, {}, stream->id >= 0));
            if (stream->id >= 0)
                stream->shutdownPending = true;
        }
    }
    followPathSize(now);
    checkStall(now);
    applyStreamShutdowns();
}

void Http3Connection::applyStreamShutdowns()
{
    for (auto& stream : m_streams) {
        if (!stream->shutdownPending || m_closed || m_peerClosed)
            continue;
        stream->shutdownPending = false;
        if (m_h3)
            nghttp3_conn_shutdown_stream_read(m_h3, stream->id);
        ngtcp2_conn_shutdown_stream(m_conn, stream->id, NGHTTP3_H3_REQUEST_CANCELLED);
    }
}

void Http3Connection::closeConnection(ngtcp2_tstamp now)
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_conn || m_peerClosed || ngtcp2_conn_is_in_closing_period(m_conn)
        || ngtcp2_conn_is_in_draining_period(m_conn)) {
        return;
    }
    if (m_closeError.error_code == NGTCP2_NO_ERROR && m_handshakeDone) {
        ngtcp2_connection_close_error_set_application_error(&m_closeError, NGHTTP3_H3_NO_ERROR, nullptr, 0);
    }
    uint8_t buffer[UdpBatchSocket::kMaxDatagram];
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(m_conn, nullptr, &info, buffer, sizeof buffer,
                                                                    &m_closeError, now);
    if (written > 0)
        m_socket.sendNow(buffer, size_t(written));
}

void Http3Connection::fail(const Http3Error& error)
{
    m_broken = true;
    for (auto& stream : m_streams) {
        if (stream->done())
            continue;
        const bool started = stream->id >= 0;
        Kind kind = error.kind();
        // A connection that dies mid-response leaves that response cut short.
        if ((kind == Kind::connectionClosed || kind == Kind::protocolError || kind == Kind::networkFailed)
            && stream->headersDone) {
            kind = Kind::truncated;
        }
        Http3Error each(kind, error.detail(), started || error.requestSent(), error.appErrorCode());
        failStream(*stream, m_handshakeDone && kind != Kind::cancelled ? each.asConnectionLoss() : each);
    }
}

void Http3Connection::failStream(Stream& stream, Http3Error error)
{
    if (stream.done())
        return;
    qCDebug(lcHttp3) << "request" << stream.request.method << stream.request.url.toString()
                     << "failed:" << error.description();
    stream.error = std::move(error);
}

bool Http3Connection::allDone() const
{
    return std::all_of(m_streams.begin(), m_streams.end(), [](const auto& s) { return s->done(); });
}

ngtcp2_tstamp Http3Connection::nextWakeUp() const
{
    ngtcp2_tstamp wake = m_conn ? ngtcp2_conn_get_expiry(m_conn) : UINT64_MAX;
    if (!m_handshakeDone)
        wake = std::min(wake, m_handshakeDeadline);
    if (m_waitingOnPath && !m_broken && m_options.stalledPathLimit.count() > 0)
        wake = std::min({wake, nextAddressLook(), afterMs(m_lastProgress, m_options.stalledPathLimit)});
    for (const auto& stream : m_streams)
        if (!stream->done())
            wake = std::min(wake, stream->expiry());
    return wake;
}

ngtcp2_tstamp Http3Connection::nextAddressLook() const
{
    return std::max(m_lastProgress + kAddressLookAfter, m_nextAddressLook);
}

Http3Connection::Stream* Http3Connection::streamById(int64_t id) const
{
    for (const auto& stream : m_streams)
        if (stream->id == id)
            return stream.get();
    return nullptr;
}

// ---- ngtcp2 callbacks -------------------------------------------------------------------

int Http3Connection::onHandshakeCompleted(ngtcp2_conn*, void* self)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (!connection->m_tls->agreedOnH3()) {
        connection->m_fatal = Http3Error(Kind::handshakeFailed, QStringLiteral("服务器不支持 h3"));
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    try {
        connection->setUpHttp3();
    } catch (const Http3Error& error) {
        connection->m_fatal = error;
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    connection->m_handshakeDone = true;
    return 0;
}

int Http3Connection::onRecvStreamData(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t, const uint8_t* data,
                                      size_t size, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (!connection->m_h3)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    if (Stream* stream = connection->streamById(id)) {
        stream->moved(QuicBasics::monotonicNow());
        connection->m_lastProgress = QuicBasics::monotonicNow();
    }
    const nghttp3_ssize consumed = nghttp3_conn_read_stream(connection->m_h3, id, data, size,
                                                            (flags & NGTCP2_STREAM_DATA_FLAG_FIN) ? 1 : 0);
    if (consumed < 0) {
        Stream* stream = connection->streamById(id);
        if (stream && !nghttp3_err_is_fatal(int(consumed))) {
            // A malformed response (for example fewer bytes than its content-length) fails
            // only its own request.
            const bool cutShort = stream->headersDone;
            connection->failStream(*stream,
                                   Http3Error(cutShort ? Kind::truncated : Kind::protocolError,
                                              QString::fromUtf8(nghttp3_strerror(int(consumed))), true));
            stream->shutdownPending = true;
            return 0;
        }
        ngtcp2_connection_close_error_set_application_error(
            &connection->m_closeError, nghttp3_err_infer_quic_app_error_code(int(consumed)), nullptr, 0);
        connection->m_fatal = Http3Error(Kind::protocolError, QString::fromUtf8(nghttp3_strerror(int(consumed))), true);
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    ngtcp2_conn_extend_max_stream_offset(conn, id, uint64_t(consumed));
    ngtcp2_conn_extend_max_offset(conn, uint64_t(consumed));
    return 0;
}

int Http3Connection::onAckedStreamDataOffset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t size, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (Stream* stream = connection->streamById(id))
        stream->moved(QuicBasics::monotonicNow());
    connection->m_lastProgress = QuicBasics::monotonicNow();
    if (connection->m_h3 && nghttp3_conn_add_ack_offset(connection->m_h3, id, size) != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    return 0;
}

int Http3Connection::onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t appErrorCode, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (Stream* stream = connection->streamById(id))
        stream->quicClosed = true;
    if (!(flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
        appErrorCode = NGHTTP3_H3_NO_ERROR;
    if (!connection->m_h3)
        return 0;
    const int rv = nghttp3_conn_close_stream(connection->m_h3, id, appErrorCode);
    if (rv != 0 && rv != NGHTTP3_ERR_STREAM_NOT_FOUND) {
        connection->m_fatal = Http3Error(Kind::protocolError, QString::fromUtf8(nghttp3_strerror(rv)), true);
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    return 0;
}

int Http3Connection::onStreamReset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t appErrorCode, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (Stream* stream = connection->streamById(id); stream && !stream->done()) {
        connection->failStream(*stream, Http3Error(Kind::streamReset, {}, true, appErrorCode));
        stream->shutdownPending = true; // stop sending the body nobody will read
    }
    if (connection->m_h3 && nghttp3_conn_shutdown_stream_read(connection->m_h3, id) != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    return 0;
}

int Http3Connection::onStreamStopSending(ngtcp2_conn*, int64_t id, uint64_t appErrorCode, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    // The server wants no more of the request body; ngtcp2 stops sending it. The response may
    // still come (a server may answer before reading the whole body), so the request goes on
    // until it arrives, the server resets the stream, or the deadline passes.
    qCDebug(lcHttp3) << "server stopped reading stream" << id << "code" << appErrorCode;
    if (Stream* stream = connection->streamById(id))
        stream->serverHolds = true;
    if (connection->m_h3 && nghttp3_conn_shutdown_stream_read(connection->m_h3, id) != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    return 0;
}

int Http3Connection::onExtendMaxStreamData(ngtcp2_conn*, int64_t id, uint64_t, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (Stream* stream = connection->streamById(id))
        stream->serverHolds = false;
    if (connection->m_h3 && nghttp3_conn_unblock_stream(connection->m_h3, id) != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    return 0;
}

void Http3Connection::onRand(uint8_t* dest, size_t size, const ngtcp2_rand_ctx*)
{
    gnutls_rnd(GNUTLS_RND_RANDOM, dest, size);
}

int Http3Connection::onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t size, void*)
{
    if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, size) != 0
        || gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) {
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    cid->datalen = size;
    return 0;
}

// ---- nghttp3 callbacks ------------------------------------------------------------------

int Http3Connection::onH3AckedData(nghttp3_conn*, int64_t, uint64_t size, void*, void* streamData)
{
    if (auto* stream = static_cast<Stream*>(streamData))
        stream->acknowledge(size);
    return 0;
}

int Http3Connection::onH3StreamClose(nghttp3_conn*, int64_t, uint64_t appErrorCode, void* self, void* streamData)
{
    auto* stream = static_cast<Stream*>(streamData);
    if (!stream || stream->done())
        return 0;
    auto* connection = static_cast<Http3Connection*>(self);
    if (appErrorCode != NGHTTP3_H3_NO_ERROR)
        connection->failStream(*stream, Http3Error(Kind::streamReset, {}, true, appErrorCode));
    else
        connection->failStream(*stream,
                               Http3Error(stream->headersDone ? Kind::truncated : Kind::connectionClosed, {}, true));
    return 0;
}

int Http3Connection::onH3RecvData(nghttp3_conn*, int64_t id, const uint8_t* data, size_t size, void* self,
                                  void* streamData)
{
    auto* connection = static_cast<Http3Connection*>(self);
    if (auto* stream = static_cast<Stream*>(streamData); stream && !stream->done()) {
        if (stream->response.body.size() + qint64(size) > connection->m_options.maxResponseBytes) {
            connection->failStream(*stream, Http3Error(Kind::responseTooLarge, {}, true));
            stream->response.body.clear();
            stream->shutdownPending = true;
        } else {
            stream->response.body.append(reinterpret_cast<const char*>(data), qsizetype(size));
        }
    }
    ngtcp2_conn_extend_max_stream_offset(connection->m_conn, id, size);
    ngtcp2_conn_extend_max_offset(connection->m_conn, size);
    return 0;
}

int Http3Connection::onH3DeferredConsume(nghttp3_conn*, int64_t id, size_t consumed, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    ngtcp2_conn_extend_max_stream_offset(connection->m_conn, id, consumed);
    ngtcp2_conn_extend_max_offset(connection->m_conn, consumed);
    return 0;
}

int Http3Connection::onH3RecvHeader(nghttp3_conn*, int64_t, int32_t token, nghttp3_rcbuf* name, nghttp3_rcbuf* value,
                                    uint8_t, void* self, void* streamData)
{
    auto* stream = static_cast<Stream*>(streamData);
    if (!stream || stream->done())
        return 0;
    stream->headerBytes += nghttp3_rcbuf_get_buf(name).len + nghttp3_rcbuf_get_buf(value).len + 32;
    if (stream->headerBytes > kMaxHeaderBytes) {
        auto* connection = static_cast<Http3Connection*>(self);
        connection->failStream(*stream, Http3Error(Kind::responseTooLarge, QStringLiteral("响应头过大"), true));
        stream->response.headers.clear();
        stream->shutdownPending = true;
        return 0;
    }
    if (token == NGHTTP3_QPACK_TOKEN__STATUS)
        stream->response.status = QuicBasics::bytesOf(value).toInt();
    else
        stream->response.headers.append({QuicBasics::bytesOf(name), QuicBasics::bytesOf(value)});
    return 0;
}

int Http3Connection::onH3EndHeaders(nghttp3_conn*, int64_t, int, void*, void* streamData)
{
    auto* stream = static_cast<Stream*>(streamData);
    if (!stream)
        return 0;
    if (stream->response.status >= 100 && stream->response.status < 200) {
        // An interim response; the final one follows. Its bytes stay counted against the header
        // cap, so endless interim answers end the request instead of holding it open.
        stream->response.status = 0;
        stream->response.headers.clear();
        return 0;
    }
    stream->headersDone = true;
    return 0;
}

int Http3Connection::onH3EndStream(nghttp3_conn*, int64_t, void* self, void* streamData)
{
    auto* stream = static_cast<Stream*>(streamData);
    if (!stream || stream->done())
        return 0;
    auto* connection = static_cast<Http3Connection*>(self);
    bool lengthOk = true;
    const qint64 declared = stream->response.header("content-length").toLongLong(&lengthOk);
    if (!stream->headersDone) {
        connection->failStream(*stream, Http3Error(Kind::protocolError, QStringLiteral("响应没有状态行"), true));
    } else if (lengthOk && declared > stream->response.body.size()) {
        connection->failStream(*stream, Http3Error(Kind::truncated, {}, true));
    } else {
        stream->finished = true;
        if (stream->pending)
            ++connection->m_answered;
    }
    return 0;
}

int Http3Connection::onH3StopSending(nghttp3_conn*, int64_t id, uint64_t appErrorCode, void* self, void*)
{
    auto* connection = static_cast<Http3Connection*>(self);
    return ngtcp2_conn_shutdown_stream_read(connection->m_conn, id, appErrorCode) == 0 ? 0
                                                                                       : NGHTTP3_ERR_CALLBACK_FAILURE;
}

int Http3Connection::onH3ResetStream(nghttp3_conn*, int64_t id, uint64_t appErrorCode, void* self, void* streamData)
{
    auto* connection = static_cast<Http3Connection*>(self);
    // nghttp3 gives up a stream whose response breaks HTTP rules (a status that is not three
    // digits, say): the server's fault, not a reset by the server.
    if (auto* stream = static_cast<Stream*>(streamData); stream && !stream->done())
        connection->failStream(
            *stream, Http3Error(Kind::protocolError, QStringLiteral("响应不合 HTTP/3 规则"), true, appErrorCode));
    return ngtcp2_conn_shutdown_stream_write(connection->m_conn, id, appErrorCode) == 0 ? 0
                                                                                        : NGHTTP3_ERR_CALLBACK_FAILURE;
}

nghttp3_ssize Http3Connection::readBody(nghttp3_conn*, int64_t, nghttp3_vec* vec, size_t count, uint32_t* flags,
                                        void* self, void* streamData)
{
    auto* stream = static_cast<Stream*>(streamData);
    if (!stream || count == 0)
        return NGHTTP3_ERR_CALLBACK_FAILURE;
    if (!stream->request.bodySource) {
        *flags |= NGHTTP3_DATA_FLAG_EOF;
        if (stream->bodyHanded || stream->request.body.isEmpty())
            return 0;
        stream->bodyHanded = true;
        stream->unacked.push_back(stream->request.body); // shares the buffer, copies nothing
    } else {
        QByteArray piece;
        try {
            piece = stream->request.bodySource();
        } catch (const std::exception& error) {
            auto* connection = static_cast<Http3Connection*>(self);
            connection->failStream(*stream,
                                   Http3Error(Kind::protocolError,
                                              QStringLiteral("请求体读取失败：") + QString::fromUtf8(error.what()),
                                              true));
            stream->shutdownPending = true;
            return NGHTTP3_ERR_WOULDBLOCK;
        }
        if (piece.isEmpty()) {
            *flags |= NGHTTP3_DATA_FLAG_EOF;
            stream->bodyHanded = true;
            return 0;
        }
        stream->unacked.push_back(std::move(piece));
    }
    const QByteArray& held = stream->unacked.back();
    vec[0].base = reinterpret_cast<uint8_t*>(const_cast<char*>(held.constData()));
    vec[0].len = size_t(held.size());
    return 1;
}

} // namespace quillmer
