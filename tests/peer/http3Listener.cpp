/*
 * Serves HTTP/3 over UDP with several event loops, each with its own thread, socket and
 * connections. listen() binds them to one port and starts the threads; run() then reads datagrams,
 * answers what is due and writes packets until stop() wakes it. A datagram goes from receive()
 * into ngtcp2, whose callbacks feed nghttp3, whose callbacks fill a Stream. The finished request
 * goes to the PeerServer, and write() pulls the reply out through readBody(). Callbacks only
 * change state: packets are sent outside them, from the loop.
 */
#include "peer/http3Listener.h"

#include "platform/http3/http3Error.h"
#include "platform/http3/quicBasics.h"
#include "platform/http3/quicTlsSession.h"
#include "platform/http3/udpBatchSocket.h"

#include <gnutls/crypto.h>
#include <nghttp3/nghttp3.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <QHash>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmer::peer {

namespace {

using QuicBasics::kMiB;

// A short-header packet does not state how long its connection ID is, so decoding relies on this
// length being the one in use for the IDs handed out.
constexpr size_t kCidLength = 18;
// Bursts from several uploading clients must not overflow the receive queue.
constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
// Packets one connection may send per turn of the loop.
constexpr int kMaxPacketsPerTurn = 256;
// Buffers of finished request bodies one loop keeps for reuse, and the least size worth keeping.
constexpr size_t kMaxSpareBodies = 4;
constexpr qsizetype kMinSpareBody = 1 << 20;
// Event loops, each with its thread and socket: as many as the HTTPS server's default workers.
constexpr int kLoops = 4;

// Makes the kernel hand each datagram arriving at the port to socket number (first byte of the
// connection ID it is addressed to) mod kLoops of the port's group. A long-header packet carries
// that ID from byte 6 on (flags, version, ID length before it), a short-header one from byte 1.
// A client's first packets carry an ID the client chose; the loop they reach accepts the
// connection and hands out only IDs that lead back to it.
void steerByConnectionId(int fd)
{
    // Byte 0 with its top bit set means a long header: byte 6 is loaded and the jump skips the
    // load of byte 1. Otherwise the second branch lands on that load. Either byte is then reduced
    // modulo kLoops and returned: an ID starting with 2 goes to socket 2, and a client-chosen one
    // starting with 11 goes to 11 mod 4 = 3.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0), BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x80, 0, 2),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 6), BPF_JUMP(BPF_JMP | BPF_JA | BPF_K, 1, 0, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 1), BPF_STMT(BPF_ALU | BPF_MOD | BPF_K, kLoops),
        BPF_STMT(BPF_RET | BPF_A, 0),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    // The program belongs to the whole port group, so attaching it to one socket is enough. The
    // kernel numbers the sockets in the order they joined, so loop i has to be bound as the i-th.
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) != 0)
        throw std::system_error(errno, std::generic_category(), "SO_ATTACH_REUSEPORT_CBPF");
}

// Borrows the bytes of both arrays, so they must live until the response is submitted. Without the
// no-copy flags nghttp3 makes its own copy at that point.
nghttp3_nv field(const QByteArray& name, const QByteArray& value)
{
    return nghttp3_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.constData())),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(value.constData())), size_t(name.size()),
                      size_t(value.size()), NGHTTP3_NV_FLAG_NONE};
}

} // namespace

// One event loop with everything it owns. Once started, its connections and maps are touched by
// its own thread alone and need no lock. What it shares with the other loops goes through the
// owner.
struct Http3Listener::Loop {
    // One request and its reply, from the first header until nghttp3 closes the stream. The
    // reply's bytes are lent to nghttp3 without a copy, so responseBody and trickle must stay
    // unchanged while it may still send or resend them.
    struct Stream {
        int64_t id = -1;
        PeerRequest request;
        QByteArray authority;
        QByteArray responseBody;
        // Makes readBody() lend responseBody once only.
        bool bodyHanded = false;
        // Also set when a scripted fault means that no reply will follow, so it says the stream is
        // settled, not that something was sent.
        bool answered = false;
        // Zero means that no delayed reply is waiting.
        ngtcp2_tstamp answerAt = 0; // a delayed reply goes out at this time
        PeerReply pending;
        bool truncate = false;
        // A reply's trickled pieces, each handed over once due (then kept until the stream ends).
        QList<std::pair<ngtcp2_tstamp, QByteArray>> trickle;
        qsizetype trickleNext = 0;

        bool trickleDue(ngtcp2_tstamp now) const
        {
            return trickleNext < trickle.size() && trickle[trickleNext].first <= now;
        }
    };

    // One QUIC connection with its HTTP/3 layer. It lives on the heap and never moves, because
    // ngtcp2 and nghttp3 hold its address as user data and path points at its remote member.
    struct Connection {
        Loop* loop = nullptr;
        ngtcp2_conn* conn = nullptr;
        nghttp3_conn* h3 = nullptr;
        std::unique_ptr<QuicTlsSession> tls;
        sockaddr_storage remote{};
        socklen_t remoteLength = 0;
        ngtcp2_path path{};
        // Every ID registered for this connection, so that reap() can clear byCid before the
        // object goes away.
        std::vector<QByteArray> cids;
        std::map<int64_t, std::unique_ptr<Stream>> streams;
        // The reason sendClose() puts into the closing packet. The first specific error recorded
        // is the one worth keeping.
        ngtcp2_connection_close_error closeError{};
        bool closeRequested = false; // close at the next turn of the loop
        // A dead connection is neither read nor written any more. It stays in the maps until
        // reap() at the end of the turn, so pointers held during the turn remain valid.
        bool dead = false;

        ~Connection()
        {
            // The HTTP/3 layer goes first, then the QUIC connection. The TLS session is a member
            // and is destroyed after this body, so it outlives the connection that uses it.
            if (h3)
                nghttp3_conn_del(h3);
            if (conn)
                ngtcp2_conn_del(conn);
        }
        Stream* stream(int64_t id)
        {
            const auto found = streams.find(id);
            return found == streams.end() ? nullptr : found->second.get();
        }
    };

    Http3Listener& owner;
    const uint8_t index; // of this loop: the first byte of every connection ID it hands out
    UdpBatchSocket socket;
    // Filled in by listen() before the thread starts. The path of each connection points here.
    sockaddr_storage local{};
    socklen_t localLength = 0;
    // Connections keep the credentials they began with when the certificate is swapped.
    std::shared_ptr<const QuicTlsSession::Credentials> credentials;
    QString credentialsFingerprint;
    std::vector<std::unique_ptr<Connection>> connections;
    // Plain pointers into connections. An entry must be removed before its connection is
    // destroyed.
    QHash<QByteArray, Connection*> byCid;
    std::vector<QByteArray> spareBodies; // buffers of finished request bodies, empty, for reuse

    Loop(Http3Listener& listener, uint8_t loopIndex)
        : owner(listener)
        , index(loopIndex)
    {
    }

    // ---- the loop ----------------------------------------------------------------------

    void run()
    {
        for (;;) {
            const ngtcp2_tstamp now = QuicBasics::monotonicNow();
            // Sleeps until the earliest timer, delayed reply or trickled piece of any connection,
            // and for 200 ms at most. Dead connections were reaped at the end of the previous
            // turn, so each one here is alive.
            ngtcp2_tstamp wake = now + 200 * NGTCP2_MILLISECONDS;
            for (const auto& c : connections) {
                wake = std::min(wake, ngtcp2_conn_get_expiry(c->conn));
                for (const auto& [id, s] : c->streams) {
                    if (!s->answered && s->answerAt)
                        wake = std::min(wake, s->answerAt);
                    if (s->trickleNext < s->trickle.size())
                        wake = std::min(wake, s->trickle[s->trickleNext].first);
                }
            }
            // A deadline already past gives a wait of zero, which also keeps the unsigned
            // subtraction from wrapping. The full 200 ms becomes 0 s and 200,000,000 ns.
            const uint64_t waitNs = wake <= now ? 0 : wake - now;
            const timespec timeout{time_t(waitNs / NGTCP2_SECONDS), long(waitNs % NGTCP2_SECONDS)};
            // The event flags start at zero, so an interrupted wait looks like a timeout and the
            // timers below are still served.
            pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {owner.m_wakeFd, POLLIN, 0}};
            ::ppoll(fds, 2, &timeout, nullptr);
            // Nobody reads the wake descriptor, so it stays readable and one write ends every
            // loop. Open connections get no closing packet.
            if (fds[1].revents & POLLIN)
                break; // the listener is ending
            if (fds[0].revents & POLLIN)
                receive();
            // Every connection gets a turn, not only those that received something, because
            // acknowledgements, timers and due replies all need write() to run.
            for (auto& c : connections) {
                // A close asked for inside a callback is carried out here, where ngtcp2 is no
                // longer in the middle of reading a packet.
                if (!c->dead && c->closeRequested) {
                    sendClose(*c);
                    c->dead = true;
                }
                if (c->dead)
                    continue;
                // Before write(), so that a reply falling due now leaves in this turn.
                answerDueStreams(*c);
                const ngtcp2_tstamp t = QuicBasics::monotonicNow();
                if (ngtcp2_conn_get_expiry(c->conn) <= t && ngtcp2_conn_handle_expiry(c->conn, t) != 0) {
                    c->dead = true; // idle or failed: drop silently
                    continue;
                }
                write(*c);
            }
            reap();
        }
    }

    // Reads every waiting datagram; a silent listener drops them all.
    void receive()
    {
        socket.receive([this](const UdpBatchSocket::Datagram& datagram) {
            // Raises the shared maximum without a lock. With 1200 stored, a datagram of 1350 bytes
            // swaps it in; if another loop was faster, the failed exchange reloads the stored
            // value and the comparison runs again. Relaxed order is enough, as no other data
            // depends on these counters.
            size_t largest = owner.m_largestDatagram.load(std::memory_order_relaxed);
            while (
                datagram.size > largest
                && !owner.m_largestDatagram.compare_exchange_weak(largest, datagram.size, std::memory_order_relaxed)) {
            }
            owner.m_bytesReceived.fetch_add(datagram.size, std::memory_order_relaxed);
            if (!owner.m_silent)
                handleDatagram(datagram.data, datagram.size, datagram.from, datagram.fromLength);
            return true;
        });
    }

    void handleDatagram(const uint8_t* data, size_t size, const sockaddr_storage& from, socklen_t fromLength)
    {
        ngtcp2_version_cid ids{};
        // A packet whose header cannot be decoded is dropped without any reply, and so is one
        // whose version ngtcp2 does not support.
        if (ngtcp2_pkt_decode_version_cid(&ids, data, size, kCidLength) != 0)
            return;
        // A key over the packet's own bytes: no copy per datagram.
        Connection* connection = byCid.value(
            QByteArray::fromRawData(reinterpret_cast<const char*>(ids.dcid), qsizetype(ids.dcidlen)));
        if (!connection) {
            ngtcp2_pkt_hd header{};
            // Only a packet that can begin a connection passes. Late packets for a connection
            // already reaped end here.
            if (ngtcp2_accept(&header, data, size) != 0)
                return;
            connection = accept(header, from, fromLength);
            if (!connection)
                return;
        }
        // An earlier datagram of the same batch may have ended this connection, which is still in
        // the map.
        if (connection->dead)
            return;
        ngtcp2_pkt_info info{};
        const int rv = ngtcp2_conn_read_pkt(connection->conn, &connection->path, &info, data, size,
                                            QuicBasics::monotonicNow());
        if (rv != 0) {
            // A peer that has closed already, or a connection ngtcp2 wants dropped, gets no
            // closing packet.
            if (rv != NGTCP2_ERR_DRAINING && rv != NGTCP2_ERR_DROP_CONN) {
                // An HTTP/3 error recorded by a callback is more exact than the general callback
                // failure ngtcp2 returns for it, so it is not overwritten.
                if (connection->closeError.error_code == 0)
                    ngtcp2_connection_close_error_set_transport_error_liberr(&connection->closeError, rv, nullptr, 0);
                sendClose(*connection);
            }
            connection->dead = true;
        }
    }

    // Builds the connection in steps and hands it to the maps only when all have succeeded. Any
    // earlier return destroys the half-built object, whose destructor copes with missing parts,
    // and the client's datagram is dropped.
    Connection* accept(const ngtcp2_pkt_hd& header, const sockaddr_storage& from, socklen_t fromLength)
    {
        refreshCredentials();
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->loop = this;
        c->remote = from;
        c->remoteLength = fromLength;
        c->path.local = {reinterpret_cast<ngtcp2_sockaddr*>(&local), localLength};
        // Points into the object itself, so remote must be filled in and must not move.
        c->path.remote = {reinterpret_cast<ngtcp2_sockaddr*>(&c->remote), c->remoteLength};
        ngtcp2_connection_close_error_default(&c->closeError);

        ngtcp2_cid scid{};
        scid.datalen = kCidLength;
        gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen);
        // The first byte leads later packets back to this loop's socket; the rest stays random.
        scid.data[0] = index;

        ngtcp2_callbacks callbacks{};
        callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        QuicBasics::setCryptoCallbacks(callbacks);
        callbacks.rand = [](uint8_t* dest, size_t n, const ngtcp2_rand_ctx*) {
            gnutls_rnd(GNUTLS_RND_RANDOM, dest, n);
        };
        callbacks.get_new_connection_id = onNewConnectionId;
        callbacks.remove_connection_id = onRemoveConnectionId;
        callbacks.handshake_completed = onHandshakeCompleted;
        callbacks.recv_stream_data = onRecvStreamData;
        callbacks.acked_stream_data_offset = onAckedStreamDataOffset;
        callbacks.stream_close = onStreamClose;
        callbacks.stream_reset = onStreamReset;
        callbacks.stream_stop_sending = onStreamStopSending;
        callbacks.extend_max_remote_streams_bidi = onExtendMaxRemoteStreamsBidi;
        callbacks.extend_max_stream_data = onExtendMaxStreamData;

        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = QuicBasics::monotonicNow();
        // The receive windows may grow to these limits. The connection window starts at its limit
        // of 64 MiB, while a stream starts at 16 MiB and can reach 32 MiB on a fast upload.
        settings.max_window = 64 * kMiB;
        settings.max_stream_window = 32 * kMiB;
        settings.max_tx_udp_payload_size = UdpBatchSocket::kMaxDatagram;

        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        // QUIC requires the server to repeat the ID the client first chose, and the client checks
        // it during the handshake.
        params.original_dcid = header.dcid;
        params.initial_max_stream_data_bidi_remote = 16 * kMiB;
        params.initial_max_stream_data_bidi_local = 1 * kMiB;
        params.initial_max_stream_data_uni = 256 * 1024;
        params.initial_max_data = 64 * kMiB;
        // Read once per connection, so a changed limit applies to connections accepted afterwards.
        // nghttp3 is given the same number below so that both layers agree.
        params.initial_max_streams_bidi = uint64_t(owner.m_streamLimit.load());
        params.initial_max_streams_uni = 8;
        params.max_idle_timeout = 30 * NGTCP2_SECONDS;

        if (ngtcp2_conn_server_new(&c->conn, &header.scid, &scid, &c->path, header.version, &callbacks, &settings,
                                   &params, nullptr, c)
            != 0) {
            return nullptr;
        }
        try {
            c->tls = std::make_unique<QuicTlsSession>(credentials);
        } catch (const Http3Error&) {
            return nullptr;
        }
        // TLS has to be attached before the first packet is read, since the handshake starts in
        // that read.
        c->tls->attach(c->conn);

        nghttp3_callbacks h3callbacks{};
        h3callbacks.begin_headers = onBeginHeaders;
        h3callbacks.recv_header = onRecvHeader;
        h3callbacks.recv_data = onRecvData;
        h3callbacks.deferred_consume = onDeferredConsume;
        h3callbacks.end_stream = onEndStream;
        h3callbacks.stream_close = onH3StreamClose;
        h3callbacks.stop_sending = [](nghttp3_conn*, int64_t id, uint64_t code, void* user, void*) {
            return ngtcp2_conn_shutdown_stream_read(static_cast<Connection*>(user)->conn, id, code) == 0
                ? 0
                : NGHTTP3_ERR_CALLBACK_FAILURE;
        };
        h3callbacks.reset_stream = [](nghttp3_conn*, int64_t id, uint64_t code, void* user, void*) {
            return ngtcp2_conn_shutdown_stream_write(static_cast<Connection*>(user)->conn, id, code) == 0
                ? 0
                : NGHTTP3_ERR_CALLBACK_FAILURE;
        };
        nghttp3_settings h3settings;
        nghttp3_settings_default(&h3settings);
        if (nghttp3_conn_server_new(&c->h3, &h3callbacks, &h3settings, nullptr, c) != 0)
            return nullptr;
        nghttp3_conn_set_max_client_streams_bidi(c->h3, params.initial_max_streams_bidi);

        registerCid(c, QByteArray(reinterpret_cast<const char*>(scid.data), qsizetype(scid.datalen)));
        // The client keeps using the ID it chose until it has seen ours, so its repeated or
        // further first packets must find this connection and not open a second one.
        registerCid(c, QByteArray(reinterpret_cast<const char*>(header.dcid.data), qsizetype(header.dcid.datalen)));
        connections.push_back(std::move(connection));
        ++owner.m_accepted;
        return c;
    }

    // An empty buffer with room for `size` bytes, one a finished request left where there is one:
    // a fresh 8 MiB buffer costs 2,048 page faults as the body fills it, which made them most of
    // the listener's time.
    QByteArray takeBodyBuffer(qsizetype size)
    {
        QByteArray buffer;
        // Takes the first spare that is large enough, not the closest fit. With none, the reserve
        // below allocates a new buffer.
        const auto fits = std::find_if(spareBodies.begin(), spareBodies.end(),
                                       [size](const QByteArray& spare) { return spare.capacity() >= size; });
        if (fits != spareBodies.end()) {
            buffer = std::move(*fits);
            spareBodies.erase(fits);
        }
        buffer.reserve(size);
        return buffer;
    }

    // Keeps a large finished body's buffer for the next request, unless a handler or the
    // request record still shares it.
    void keepBodyBuffer(QByteArray body)
    {
        // A buffer shared with another holder would have to be copied before it could be emptied,
        // which would save nothing.
        if (!body.isDetached() || body.capacity() < kMinSpareBody || spareBodies.size() >= kMaxSpareBodies)
            return;
        body.resize(0); // keeps the capacity
        spareBodies.push_back(std::move(body));
    }

    void registerCid(Connection* c, const QByteArray& cid)
    {
        byCid.insert(cid, c);
        c->cids.push_back(cid);
    }

    void refreshCredentials()
    {
        // Asked for each new connection, so a swapped certificate takes effect without a restart.
        // The PEM data is parsed only when the fingerprint differs.
        const TlsIdentity identity = owner.m_server.identity();
        const QString fingerprint = identity.sha256Fingerprint();
        if (credentials && fingerprint == credentialsFingerprint)
            return;
        try {
            credentials = std::make_shared<const QuicTlsSession::Credentials>(identity.certificatePem(),
                                                                              identity.privateKeyPem());
        } catch (const Http3Error&) {
            // The stored fingerprint stays as it was too, so the next connection tries the new
            // certificate again. If nothing was loaded before, credentials stays null, which
            // listen() checks.
            return; // the certificate loaded before stays
        }
        credentialsFingerprint = fingerprint;
    }

    // Fills packets until there is nothing to send, ngtcp2 holds back or the turn's share is used
    // up. nghttp3 chooses the stream and lends its bytes, ngtcp2 packs them, and each accepted
    // byte count must be reported back to nghttp3, or the same bytes would be offered again.
    void write(Connection& c)
    {
        if (c.dead)
            return;
        const ngtcp2_tstamp now = QuicBasics::monotonicNow();
        // The smaller of what the socket's buffers hold and what the path is known to carry.
        const size_t maxSize = std::min(UdpBatchSocket::kMaxDatagram,
                                        ngtcp2_conn_get_path_max_tx_udp_payload_size(c.conn));
        socket.startBatch(maxSize, &c.remote, c.remoteLength);
        // Only finished packets are counted. The limit keeps one large download from starving the
        // loop's other connections.
        for (int packets = 0; packets < kMaxPacketsPerTurn;) {
            int64_t streamId = -1;
            int fin = 0;
            nghttp3_vec vec[16];
            nghttp3_ssize count = 0;
            // With the connection's flow-control window used up no stream data is asked for. The
            // call below still runs with stream -1, so acknowledgements and control frames go out.
            if (ngtcp2_conn_get_max_data_left(c.conn) > 0) {
                count = nghttp3_conn_writev_stream(c.h3, &streamId, &fin, vec, std::size(vec));
                if (count < 0) {
                    ngtcp2_connection_close_error_set_application_error(
                        &c.closeError, nghttp3_err_infer_quic_app_error_code(int(count)), nullptr, 0);
                    // Packets already built leave before the closing packet.
                    flush();
                    sendClose(c);
                    c.dead = true;
                    return;
                }
            }
            ngtcp2_ssize accepted = -1;
            ngtcp2_pkt_info info{};
            // MORE lets several small pieces share a packet, such as headers and a short body. The
            // end of the stream is marked only when nghttp3 says these are its last bytes.
            const uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE | (fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
            const ngtcp2_ssize written = ngtcp2_conn_writev_stream(
                c.conn, nullptr, &info, socket.packetSpace(), maxSize, &accepted, flags, streamId,
                reinterpret_cast<const ngtcp2_vec*>(vec), size_t(count), now);
            if (written < 0) {
                // This stream's own window is full. nghttp3 skips it until onExtendMaxStreamData()
                // unblocks it, and the other streams go on.
                if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
                    nghttp3_conn_block_stream(c.h3, streamId);
                    continue;
                }
                // The stream can no longer be written, for instance after a reset. nghttp3 must be
                // told, or it would offer the same stream forever.
                if (written == NGTCP2_ERR_STREAM_SHUT_WR) {
                    nghttp3_conn_shutdown_stream_write(c.h3, streamId);
                    continue;
                }
                // Not an error: the bytes were taken and the packet still has room, so the next
                // pass adds to the same packet.
                if (written == NGTCP2_ERR_WRITE_MORE) {
                    nghttp3_conn_add_write_offset(c.h3, streamId, size_t(accepted));
                    continue;
                }
                ngtcp2_connection_close_error_set_transport_error_liberr(&c.closeError, int(written), nullptr, 0);
                flush();
                sendClose(c);
                c.dead = true;
                return;
            }
            // A count of zero matters too, since an end mark without data also has to be reported.
            // With no stream chosen there is nothing to report.
            if (accepted >= 0 && streamId >= 0)
                nghttp3_conn_add_write_offset(c.h3, streamId, size_t(accepted));
            // Nothing is left to send, or congestion control allows no more for now. A later turn
            // continues.
            if (written == 0)
                break;
            ++packets;
            if (socket.addPacket(size_t(written)) && !flush())
                break;
        }
        flush();
        // Tells ngtcp2 when this burst left, from which it spaces the next one. The expiry that
        // run() waits for takes this into account.
        ngtcp2_conn_update_pkt_tx_time(c.conn, now);
    }

    // Sends the batch. A full socket drops the rest, which QUIC takes for lost: the listener
    // does not wait for room.
    bool flush()
    {
        if (socket.flush() == UdpBatchSocket::SendOutcome::sent)
            return true;
        // The batch must be emptied even on failure, or its old packets would mix with the next
        // connection's.
        socket.discardBatch();
        return false;
    }

    void sendClose(Connection& c)
    {
        // In these periods the close has already been sent or received, and ngtcp2 would refuse to
        // write another.
        if (ngtcp2_conn_is_in_closing_period(c.conn) || ngtcp2_conn_is_in_draining_period(c.conn))
            return;
        uint8_t buffer[UdpBatchSocket::kMaxDatagram];
        ngtcp2_pkt_info info{};
        const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(c.conn, nullptr, &info, buffer, sizeof buffer,
                                                                        &c.closeError, QuicBasics::monotonicNow());
        if (written > 0)
            socket.sendNow(buffer, size_t(written), &c.remote, c.remoteLength);
    }

    void reap()
    {
        for (auto it = connections.begin(); it != connections.end();) {
            if (!(*it)->dead) {
                ++it;
                continue;
            }
            // The IDs go before the object, because byCid holds plain pointers to it. An ID ngtcp2
            // retired earlier is already gone, and removing it again does nothing.
            for (const QByteArray& cid : (*it)->cids)
                byCid.remove(cid);
            it = connections.erase(it);
        }
    }

    // ---- requests ----------------------------------------------------------------------

    void requestComplete(Connection& c, Stream& s)
    {
        // Completes the request the way the PeerServer expects it: a target of /a?b=1 becomes the
        // path /a and the query b=1. This runs inside a callback while a packet is being read, so
        // it prepares the reply and leaves the sending to write().
        PeerRequest& request = s.request;
        const qsizetype question = request.target.indexOf('?');
        request.path = question < 0 ? request.target : request.target.left(question);
        request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
        request.version = "HTTP/3";
        request.bodySize = request.body.size();
        request.tls = true;
        request.localPort = owner.m_port;
        // HTTP/3 carries the host as a pseudo-header. Handlers written for HTTP/1.1 look for a
        // host header, so it is supplied here.
        if (!s.authority.isEmpty())
            request.headers.prepend({QByteArray("host"), s.authority});

        // Faults are taken before the request is counted or dispatched. Three of them end here, so
        // the PeerServer never sees the request; truncateBody goes on to a normal dispatch.
        if (const auto fault = owner.takeFault(request.method, request.path)) {
            switch (*fault) {
            case Fault::resetStream:
                s.answered = true;
                ngtcp2_conn_shutdown_stream(c.conn, s.id, NGHTTP3_H3_INTERNAL_ERROR);
                return;
            case Fault::closeConnection:
                s.answered = true;
                ngtcp2_connection_close_error_set_application_error(&c.closeError, NGHTTP3_H3_INTERNAL_ERROR, nullptr,
                                                                    0);
                // Only noted here: run() sends the close once the current read has returned.
                c.closeRequested = true;
                return;
            case Fault::neverAnswer:
                s.answered = true;
                return;
            case Fault::truncateBody:
                s.truncate = true;
                break;
            }
        }
        ++owner.m_requests;
        s.pending = owner.m_server.dispatch(request);
        // After dispatch, because the handler needs the body. Its size was stored before and
        // remains readable.
        keepBodyBuffer(std::exchange(request.body, QByteArray()));
        if (s.pending.delay.count() > 0)
            s.answerAt = QuicBasics::monotonicNow() + uint64_t(s.pending.delay.count()) * NGTCP2_MILLISECONDS;
        else
            answer(c, s);
    }

    void answerDueStreams(Connection& c)
    {
        const ngtcp2_tstamp now = QuicBasics::monotonicNow();
        for (auto& [id, s] : c.streams) {
            // Either starts a delayed reply or wakes a stream that readBody() had put to sleep.
            // Without the resume nghttp3 would not ask for the next piece.
            if (!s->answered && s->answerAt && s->answerAt <= now)
                answer(c, *s);
            else if (s->trickleDue(now))
                nghttp3_conn_resume_stream(c.h3, id);
        }
    }

    void answer(Connection& c, Stream& s)
    {
        s.answered = true;
        const PeerReply& reply = s.pending;
        // A raw reply is written for a byte stream of HTTP/1.1 and has no form in HTTP/3, so the
        // stream is reset instead.
        if (reply.raw) {
            ngtcp2_conn_shutdown_stream(c.conn, s.id, NGHTTP3_H3_INTERNAL_ERROR);
            return;
        }
        s.responseBody = reply.body;
        // Pieces with waits go out over time, as the HTTP/1.1 server sends them; without waits
        // they join the body.
        const bool timed = std::any_of(reply.trickle.begin(), reply.trickle.end(),
                                       [](const auto& piece) { return piece.first.count() > 0; });
        qsizetype fullSize = s.responseBody.size();
        ngtcp2_tstamp due = QuicBasics::monotonicNow();
        for (const auto& piece : reply.trickle) {
            if (timed) {
                // Waits add up: pieces with waits of 0, 50 and 50 ms fall due at once, after 50 ms
                // and after 100 ms.
                due += uint64_t(piece.first.count()) * NGTCP2_MILLISECONDS;
                s.trickle.append({due, piece.second});
            } else {
                s.responseBody += piece.second;
            }
            fullSize += piece.second.size();
        }
        // A plain body of 100 bytes is cut to 50 while content-length below still says 100, so the
        // client can notice the missing half.
        if (s.truncate)
            s.responseBody.truncate(fullSize / 2);

        std::vector<QByteArray> storage;
        // Two slots per header plus four for the status and the length. The reserve matters:
        // references to elements are held across push_back, and a reallocation would leave them
        // dangling.
        storage.reserve(size_t(reply.headers.size()) * 2 + 4);
        std::vector<nghttp3_nv> fields;
        storage.push_back(":status");
        storage.push_back(QByteArray::number(reply.status));
        fields.push_back(field(storage[0], storage[1]));
        for (const auto& [name, value] : reply.headers) {
            const QByteArray lower = name.toLower();
            // HTTP/3 forbids the connection and transfer-encoding headers, and the length is
            // replaced by the one computed here. Names go out in lower case, as the protocol
            // demands.
            if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding")
                continue;
            storage.push_back(lower);
            const QByteArray& n = storage.back();
            storage.push_back(value);
            fields.push_back(field(n, storage.back()));
        }
        storage.push_back("content-length");
        const QByteArray& lengthName = storage.back();
        storage.push_back(QByteArray::number(fullSize));
        fields.push_back(field(lengthName, storage.back()));

        nghttp3_data_reader reader{readBody};
        nghttp3_conn_submit_response(c.h3, s.id, fields.data(), fields.size(), &reader);
    }

    // Called when nghttp3 wants more of a reply: first the whole body as one piece, then each
    // trickled piece once it is due. The bytes are lent, not copied. The end flag goes with the
    // last piece, so a reply with nothing left to trickle ends together with its body.
    static nghttp3_ssize readBody(nghttp3_conn*, int64_t id, nghttp3_vec* vec, size_t, uint32_t* flags, void* user,
                                  void*)
    {
        auto* c = static_cast<Connection*>(user);
        Stream* s = c->stream(id);
        if (s && !s->bodyHanded && !s->responseBody.isEmpty()) {
            s->bodyHanded = true;
            if (s->trickleNext == s->trickle.size())
                *flags |= NGHTTP3_DATA_FLAG_EOF;
            vec[0].base = reinterpret_cast<uint8_t*>(const_cast<char*>(s->responseBody.constData()));
            vec[0].len = size_t(s->responseBody.size());
            return 1;
        }
        if (s && s->trickleNext < s->trickle.size()) {
            // Puts the stream to sleep. run() wakes up at the due time and answerDueStreams()
            // resumes it.
            if (!s->trickleDue(QuicBasics::monotonicNow()))
                return NGHTTP3_ERR_WOULDBLOCK;
            const QByteArray& piece = s->trickle[s->trickleNext++].second;
            if (s->trickleNext == s->trickle.size())
                *flags |= NGHTTP3_DATA_FLAG_EOF;
            vec[0].base = reinterpret_cast<uint8_t*>(const_cast<char*>(piece.constData()));
            vec[0].len = size_t(piece.size());
            return 1;
        }
        *flags |= NGHTTP3_DATA_FLAG_EOF;
        return 0;
    }

    // ---- ngtcp2 callbacks --------------------------------------------------------------

    static int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t size, void* user)
    {
        // ngtcp2 asks for spare IDs so that the client can change to a new one. Each must be
        // registered before the client can use it, or its packets would look like strangers'.
        auto* c = static_cast<Connection*>(user);
        gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, size);
        if (size > 0)
            cid->data[0] = c->loop->index; // packets to this ID must reach this loop too
        cid->datalen = size;
        gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN);
        c->loop->registerCid(c, QByteArray(reinterpret_cast<const char*>(cid->data), qsizetype(size)));
        return 0;
    }

    static int onRemoveConnectionId(ngtcp2_conn*, const ngtcp2_cid* cid, void* user)
    {
        auto* c = static_cast<Connection*>(user);
        c->loop->byCid.remove(QByteArray(reinterpret_cast<const char*>(cid->data), qsizetype(cid->datalen)));
        return 0;
    }

    static int onHandshakeCompleted(ngtcp2_conn* conn, void* user)
    {
        auto* c = static_cast<Connection*>(user);
        c->loop->owner.recordServerName(c->tls->requestedServerName());
        // HTTP/3 needs three one-way streams from the server: one for control and two for header
        // compression. A client that allows fewer makes the opening fail, and the connection with
        // it.
        int64_t control = -1;
        int64_t encoder = -1;
        int64_t decoder = -1;
        if (ngtcp2_conn_open_uni_stream(conn, &control, nullptr) != 0
            || ngtcp2_conn_open_uni_stream(conn, &encoder, nullptr) != 0
            || ngtcp2_conn_open_uni_stream(conn, &decoder, nullptr) != 0
            || nghttp3_conn_bind_control_stream(c->h3, control) != 0
            || nghttp3_conn_bind_qpack_streams(c->h3, encoder, decoder) != 0) {
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        return 0;
    }

    static int onRecvStreamData(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t, const uint8_t* data,
                                size_t size, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        // Returns only the bytes nghttp3 used up itself, such as framing and headers. Body bytes
        // are not included and are credited in onRecvData(), so each byte reopens the window once.
        const nghttp3_ssize consumed = nghttp3_conn_read_stream(c->h3, id, data, size,
                                                                (flags & NGTCP2_STREAM_DATA_FLAG_FIN) ? 1 : 0);
        if (consumed < 0) {
            ngtcp2_connection_close_error_set_application_error(
                &c->closeError, nghttp3_err_infer_quic_app_error_code(int(consumed)), nullptr, 0);
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        ngtcp2_conn_extend_max_stream_offset(conn, id, uint64_t(consumed));
        ngtcp2_conn_extend_max_offset(conn, uint64_t(consumed));
        return 0;
    }

    static int onAckedStreamDataOffset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t size, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        // Lets nghttp3 release the reply bytes the client has confirmed.
        return nghttp3_conn_add_ack_offset(c->h3, id, size) == 0 ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
    }

    static int onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t code, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        // Without an application code the stream ended normally, and the value passed in has no
        // meaning.
        if (!(flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
            code = NGHTTP3_H3_NO_ERROR;
        // This leads to onH3StreamClose(), which destroys the Stream. A stream nghttp3 never knew,
        // or has dropped already, is no failure.
        const int rv = nghttp3_conn_close_stream(c->h3, id, code);
        if (rv != 0 && rv != NGHTTP3_ERR_STREAM_NOT_FOUND)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        // The second-lowest bit of a stream ID marks one-way streams: 0, 4 and 8 are client
        // requests, 2 and 3 are not. Without this credit the client would run out of requests
        // after its initial limit.
        if ((id & 0x2) == 0) // a client's bidirectional stream: let it open another
            ngtcp2_conn_extend_max_streams_bidi(c->conn, 1);
        return 0;
    }

    static int onStreamStopSending(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        return nghttp3_conn_shutdown_stream_read(c->h3, id) == 0 ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
    }
    static int onStreamReset(ngtcp2_conn* conn, int64_t id, uint64_t, uint64_t code, void* user, void* data)
    {
        return onStreamStopSending(conn, id, code, user, data);
    }

    static int onExtendMaxRemoteStreamsBidi(ngtcp2_conn*, uint64_t max, void* user)
    {
        // Passes the raised limit on to nghttp3, which otherwise would reject streams that ngtcp2
        // already permits.
        nghttp3_conn_set_max_client_streams_bidi(static_cast<Connection*>(user)->h3, max);
        return 0;
    }

    static int onExtendMaxStreamData(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*)
    {
        // The counterpart of the block in write(): the client has widened this stream's window.
        return nghttp3_conn_unblock_stream(static_cast<Connection*>(user)->h3, id) == 0 ? 0
                                                                                        : NGTCP2_ERR_CALLBACK_FAILURE;
    }

    // ---- nghttp3 callbacks -------------------------------------------------------------

    static int onBeginHeaders(nghttp3_conn*, int64_t id, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        auto stream = std::make_unique<Stream>();
        stream->id = id;
        c->streams[id] = std::move(stream);
        return 0;
    }

    static int onRecvHeader(nghttp3_conn*, int64_t id, int32_t, nghttp3_rcbuf* name, nghttp3_rcbuf* value, uint8_t,
                            void* user, void*)
    {
        // Headers for a stream that is no longer known are ignored without failing the connection.
        Stream* s = static_cast<Connection*>(user)->stream(id);
        if (!s)
            return 0;
        const QByteArray n = QuicBasics::bytesOf(name);
        const QByteArray v = QuicBasics::bytesOf(value);
        if (n == ":method")
            s->request.method = v;
        else if (n == ":path")
            s->request.target = v;
        else if (n == ":authority")
            s->authority = v;
        else if (!n.startsWith(':')) {
            s->request.headers.append({n, v});
            // Reserves the announced size so the body does not grow step by step. The number is
            // only a hint: a negative or unreadable one reserves nothing, one above 64 MiB is
            // capped, and the body may still grow beyond it.
            if (n == "content-length")
                s->request.body = static_cast<Connection*>(user)->loop->takeBodyBuffer(
                    qBound<qsizetype>(0, v.toLongLong(), 64 * kMiB));
        }
        return 0;
    }

    static int onRecvData(nghttp3_conn*, int64_t id, const uint8_t* data, size_t size, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        if (Stream* s = c->stream(id))
            s->request.body.append(reinterpret_cast<const char*>(data), qsizetype(size));
        // Body bytes count as consumed as soon as they are copied, so both windows reopen at once.
        // This also happens for an unknown stream, whose bytes would otherwise shrink the
        // connection's window for good.
        ngtcp2_conn_extend_max_stream_offset(c->conn, id, size);
        ngtcp2_conn_extend_max_offset(c->conn, size);
        return 0;
    }

    static int onDeferredConsume(nghttp3_conn*, int64_t id, size_t consumed, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        // Bytes nghttp3 held back while a header block waited for compression data are credited
        // here, later than in onRecvStreamData().
        ngtcp2_conn_extend_max_stream_offset(c->conn, id, consumed);
        ngtcp2_conn_extend_max_offset(c->conn, consumed);
        return 0;
    }

    static int onEndStream(nghttp3_conn*, int64_t id, void* user, void*)
    {
        auto* c = static_cast<Connection*>(user);
        if (Stream* s = c->stream(id))
            c->loop->requestComplete(*c, *s);
        return 0;
    }

    static int onH3StreamClose(nghttp3_conn*, int64_t id, uint64_t, void* user, void*)
    {
        // Frees the request, and with it the reply bytes that were lent out.
        static_cast<Connection*>(user)->streams.erase(id);
        return 0;
    }
};

Http3Listener::Http3Listener(PeerServer& server)
    : m_server(server)
{
}

Http3Listener::~Http3Listener()
{
    stop();
}

// The order matters: wake the loops, join their threads, then destroy the loops and close the
// descriptor they were polling. A second call finds nothing to do, so calling this before
// destruction is fine.
void Http3Listener::stop()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_loops.clear();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
}

quint16 Http3Listener::listen(quint16 port, const QHostAddress& bindAddress)
{
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    in_port_t* boundPort = nullptr;
    if (bindAddress.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        // These bytes are already in network order, unlike the IPv4 address below, which needs
        // converting.
        const Q_IPV6ADDR bytes = bindAddress.toIPv6Address();
        std::memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
        boundPort = &v6.sin6_port;
        addressLength = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(bindAddress.toIPv4Address());
        boundPort = &v4.sin_port;
        addressLength = sizeof v4;
    }
    *boundPort = htons(port);
    const char* const failure = "cannot bind the HTTP/3 listener's UDP port";
    // One descriptor serves all loops. If a later step throws, it stays open until stop() closes
    // it.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::runtime_error(failure);
    try {
        for (int i = 0; i < kLoops; ++i) {
            auto loop = std::make_unique<Loop>(*this, uint8_t(i));
            // The first socket takes the port (a free one for port 0); the others join it.
            loop->socket.bindTo(reinterpret_cast<sockaddr*>(&address), addressLength,
                                UdpBatchSocket::PortSharing::shared);
            // For port 0 the kernel picks a port here, and it is written back into the address so
            // that the remaining sockets bind to the same one.
            if (i == 0) {
                steerByConnectionId(loop->socket.fd());
                // The port sits at the same place in both address families.
                *boundPort = reinterpret_cast<const sockaddr_in*>(&loop->socket.localAddress())->sin_port;
            }
            // The FORCE variants pass the system limit where the process may (as root), else the limit holds.
            loop->socket.setBufferSizes(kSocketBufferBytes, UdpBatchSocket::BufferLimit::passSystemWherePermitted);
            loop->local = loop->socket.localAddress();
            loop->localLength = loop->socket.localLength();
            // Loaded here so that a certificate that cannot be used fails in listen() and not at
            // the first client.
            loop->refreshCredentials();
            if (!loop->credentials)
                throw std::runtime_error("cannot load the server's certificate for HTTP/3");
            m_loops.push_back(std::move(loop));
        }
    } catch (const std::system_error&) {
        m_loops.clear();
        throw std::runtime_error(failure);
    }
    // Set before any thread starts, because the loops read it for each request without a lock.
    m_port = ntohs(*boundPort);
    for (auto& loop : m_loops)
        m_threads.emplace_back([l = loop.get()] { l->run(); });
    return m_port;
}

std::optional<Http3Listener::Fault> Http3Listener::takeFault(const QByteArray& method, const QByteArray& path)
{
    // The first matching entry in script order wins. With times set to 2, the first match leaves 1
    // and the second removes the entry; a count of zero or less is never used up and matches every
    // time.
    QMutexLocker lock(&m_lock);
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        ScriptedFault& f = m_faults[i];
        if (f.method != method || f.path != path)
            continue;
        // Copied first, since removing the entry would invalidate the reference.
        const Fault fault = f.fault;
        if (f.remaining > 0 && --f.remaining == 0)
            m_faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

void Http3Listener::recordServerName(const QString& name)
{
    QMutexLocker lock(&m_lock);
    m_serverNames.append(name);
}

QStringList Http3Listener::serverNames() const
{
    QMutexLocker lock(&m_lock);
    return m_serverNames;
}

void Http3Listener::scriptFault(const QByteArray& method, const QByteArray& path, Fault fault, int times)
{
    // Locked because a test may add faults while the loops are already taking them. Entries for
    // the same method and path queue up behind each other.
    QMutexLocker lock(&m_lock);
    m_faults.append({method, path, fault, times});
}

} // namespace quillmer::peer
