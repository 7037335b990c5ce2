#pragma once

#include "peer/peerServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quillmer::peer {

// An HTTP/3 (QUIC) listener for a PeerServer: on a UDP port of an IPv4 or IPv6 address, 127.0.0.1 unless
// told otherwise (normally the number of the server's HTTPS port), on ngtcp2 + nghttp3 + GnuTLS, with the server's certificate
// (swapped certificates apply to new connections). Every complete request goes through
// PeerServer::dispatch, so routes, scripts and the request record are shared with HTTPS.
//
// Faults an HTTP/3 server can commit, scripted per method and path: reset the request's
// stream, send only half the body of the reply (with its full content-length), close the
// whole connection, or never answer. setSilent() drops every datagram, like a node whose UDP
// is filtered. A PeerReply's delay is honoured; its raw bytes (an HTTP/1.1 notion) reset the
// stream instead.
//
// Several event loops serve the port, each on a thread and a UDP socket of its own (the sockets
// share the port), as the HTTPS server serves its connections on several workers: a
// connection's datagrams all reach the loop that accepted it, steered by the first byte of the
// connection ID the packet is addressed to. Handlers run on the loop threads.
class Http3Listener {
public:
    enum class Fault { resetStream, truncateBody, closeConnection, neverAnswer };

    explicit Http3Listener(PeerServer& server);
    ~Http3Listener();
    Http3Listener(const Http3Listener&) = delete;
    Http3Listener& operator=(const Http3Listener&) = delete;

    // Binds the UDP port (0: a free one) of an address and starts the loops; returns the port.
    // Throws on failure. The loops' sockets share the port (SO_REUSEPORT), and so could a socket
    // of another such listener of this user that asked for a free port at the same moment: give
    // it the HTTPS port's number, which no other process holds, as the callers here do.
    quint16 listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }

    // The next `times` requests with this method and path meet `fault` (times < 0: all of them).
    void scriptFault(const QByteArray& method, const QByteArray& path, Fault fault, int times = 1);
    void setSilent(bool silent) { m_silent = silent; }
    // Streams a client may have open at once on connections accepted from now on (100 unless told).
    void setStreamLimit(int streams) { m_streamLimit = streams; }
    // Connections accepted so far.
    int acceptedConnections() const { return m_accepted.load(); }
    // Requests received whole and handed to the server so far.
    int requestsReceived() const { return m_requests.load(); }
    // UDP payload bytes received so far, silent or not.
    uint64_t bytesReceived() const { return m_bytesReceived.load(); }
    // The largest UDP datagram received so far, in bytes.
    size_t largestDatagram() const { return m_largestDatagram.load(); }
    // The TLS server name (SNI) of each completed handshake, in order; empty when none was sent.
    QStringList serverNames() const;

private:
    struct Loop;
    struct ScriptedFault {
        QByteArray method;
        QByteArray path;
        Fault fault;
        int remaining;
    };

    std::optional<Fault> takeFault(const QByteArray& method, const QByteArray& path);
    void recordServerName(const QString& name);
    void stop();

    PeerServer& m_server;
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::vector<std::thread> m_threads;
    int m_wakeFd = -1; // readable once the loops must end
    quint16 m_port = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_streamLimit{100};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_requests{0};
    std::atomic<size_t> m_largestDatagram{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    mutable QMutex m_lock; // guards the faults and the server names, which every thread reaches
    QList<ScriptedFault> m_faults;
    QStringList m_serverNames;
};

} // namespace quillmer::peer
