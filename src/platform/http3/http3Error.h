#pragma once

#include "base/error.h"

#include <QString>

#include <cstdint>

namespace quillmer {

// A failed HTTP/3 exchange. The kind lets callers decide (fall back to TCP, drop a pin, retry)
// without reading texts; description() is what a user sees.
class Http3Error : public Error {
public:
    enum class Kind {
        badURL, // not an https URL with a host
        resolveFailed, // the host name did not resolve
        networkFailed, // the UDP socket could not be created or used
        timedOut, // a deadline passed (handshake or request)
        handshakeFailed, // QUIC or TLS handshake refused, ALPN "h3" not agreed
        pinMismatch, // the server's leaf certificate is not the pinned one
        streamReset, // the server reset the request's stream
        truncated, // the response ended before its announced length or mid-body
        connectionClosed, // the connection ended before the response began
        protocolError, // the server broke HTTP/3 or QUIC rules
        responseTooLarge, // the response body passed the client's limit and was dropped
        cancelled, // the caller's token was cancelled
        // The connection's packets went on, but no request byte was acknowledged for the
        // connection's stall limit: the path no longer carries data (a middlebox that drops
        // UDP after a while, a path that lost its large packets). The connection is closed.
        pathStalled,
        // The local address the connection was sent from is gone (the machine moved to another
        // network): the connection is closed, its requests go on a new one.
        pathChanged,
    };

    Http3Error(Kind kind, QString detail = {}, bool requestSent = false, uint64_t appErrorCode = 0);

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    // True once any byte of the request may have reached the server; a failure before that
    // (handshake, pin, resolution) leaves the request safe to send over another transport.
    bool requestSent() const { return m_requestSent; }
    // The HTTP/3 error code of a stream reset or connection close, 0 when there is none.
    uint64_t appErrorCode() const { return m_appErrorCode; }
    // True when the whole connection failed after its handshake (it died, timed out as a whole,
    // stalled or lost its path), not only this request; a request's own time-out, reset or
    // malformed response leaves it false.
    bool connectionLost() const { return m_connectionLost; }
    Http3Error asConnectionLoss() const
    {
        Http3Error copy = *this;
        copy.m_connectionLost = true;
        return copy;
    }

    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
    bool m_requestSent;
    uint64_t m_appErrorCode;
    bool m_connectionLost = false;
};

} // namespace quillmer
