#pragma once

#include "peer/peerServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

namespace quillmer::peer {

// An HTTP/3 (QUIC) listener for a PeerServer: on a UDP port of an IPv4 address, 127.0.0.1 unless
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
// One thread runs the event loop; handlers run on it.
class Http3Listener {
public:
    enum class Fault { resetStream, truncateBody, closeConnection, neverAnswer };

    explicit Http3Listener(PeerServer& server);
    ~Http3Listener();
    Http3Listener(const Http3Listener&) = delete;
    Http3Listener& operator=(const Http3Listener&) = delete;

    // Binds the UDP port (0: a free one) of an IPv4 address and starts the loop; returns the port.
    // Throws on failure.
    quint16 listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }

    // The next `times` requests with this method and path meet `fault` (times < 0: all of them).
    void scriptFault(const QByteArray& method, const QByteArray& path, Fault fault, int times = 1);
    void setSilent(bool silent) { m_silent = silent; }
    // Connections accepted so far.
    int acceptedConnections() const { return m_accepted.load(); }
    // The TLS server name (SNI) of each completed handshake, in order; empty when none was sent.
    QStringList serverNames() const;

private:
    struct Loop;
    PeerServer& m_server;
    std::unique_ptr<Loop> m_loop;
    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_accepted{0};
};

} // namespace quillmer::peer
