#pragma once

#include "node/pinBox.h"

#include <QByteArray>
#include <QString>

#include <chrono>

typedef struct ssl_st SSL;

namespace quillmer {
class CancelToken;
}

namespace quillmer::NodeInboxNW {

using Deadline = std::chrono::steady_clock::time_point;

// One blocking TCP connection, optionally wrapped in TLS, whose every step ends by a deadline
// or a cancellation. The socket is non-blocking underneath and waits in poll(), which also
// watches the cancel token, so no step outlives its limit; a host name is looked up on a thread
// of its own for the same reason (IP literals need no lookup).
//
// TLS offers ALPN "http/1.1", sends SNI only for host names (never for IP literals), and replaces
// the system's trust evaluation by the pin rule: the SHA-256 of the leaf certificate's DER is
// recorded in the PinBox; with an expected pin, any other certificate fails the handshake.
//
// Failures throw NWClientError (connectFailed, timeout) or Cancelled.
class NodeConnection {
public:
    NodeConnection(const QString& host, quint16 port, bool tls, PinBox& pins, Deadline deadline,
                   const CancelToken* cancel);
    ~NodeConnection();
    NodeConnection(const NodeConnection&) = delete;
    NodeConnection& operator=(const NodeConnection&) = delete;

    // Writes all of `head` then all of `body`, without joining them first.
    void send(const QByteArray& head, const QByteArray& body, Deadline deadline);
    // Reads up to `capacity` bytes; 0 means the server closed its side. Fails with timeout once
    // `deadline` passed, even while bytes keep coming.
    qsizetype receive(char* buffer, qsizetype capacity, Deadline deadline);

private:
    void release();
    void connectTcp(const QString& host, quint16 port, Deadline deadline);
    void handshake(const QString& host, PinBox& pins, Deadline deadline);
    void waitFor(short events, Deadline deadline);
    void waitForSsl(int sslResult, Deadline deadline, const char* step);
    void writeRaw(const char* data, qsizetype size, Deadline deadline);

    int m_fd = -1;
    SSL* m_ssl = nullptr;
    const CancelToken* m_cancel;
};

} // namespace quillmer::NodeInboxNW
