#pragma once

#include "base/error.h"

#include <QString>

namespace quillmer {

// A request that did not get an answer from the server: the address was unusable, the
// connection failed, TLS failed, it timed out or it was cancelled. The kind lets callers keep
// their mapping tables as tables; the detail is the network library's own text, for logs.
class TransportError : public Error {
public:
    enum class Kind {
        badURL, // the address is not a usable URL
        unsupportedURL, // a scheme the client cannot speak
        cannotConnect, // host not found, connection refused, network down
        connectionLost, // the connection closed before a whole answer arrived
        timedOut, // no data moved for the request's time-out
        tls, // handshake failed or the certificate was refused
        cancelled, // the request was cancelled (by the user or the client going away)
        other,
    };

    TransportError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace quillmer
