#pragma once

#include "base/error.h"
#include "node/nwClientError.h"
#include "platform/http3/http3Error.h"

#include <QString>

namespace quillmer {

// A failure of a general-purpose HTTP stack carrying node requests (the event stream, the
// HTTP/3 carrier and its fall-back over TCP): what went wrong as a kind, so the node client's
// mapping stays a table, and the stack's own text as detail.
class NodeTransportError : public Error {
public:
    enum class Kind {
        timedOut,
        cannotConnect,
        connectionLost,
        badServerResponse,
        // TLS failures: the secure connection failed, or the server's certificate was refused
        // by the stack's own checks.
        secureConnectionFailed,
        certificateBadDate,
        certificateUntrusted,
        certificateUnknownRoot,
        certificateNotYetValid,
        clientCertificateRejected,
        // The pin store refused the server's certificate during the handshake.
        refusedByPin,
        other,
    };

    NodeTransportError(Kind kind, QString detail);
    // The kinds of the stacks below, in one table: a failure of the one-shot HTTP/1.1 client
    // carrying a general-purpose stack's request, and a failure of the HTTP/3 client.
    static NodeTransportError fromClientError(const NodeInboxNW::NWClientError& error);
    static NodeTransportError fromHttp3Error(const Http3Error& error);

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    // True for the secure-connection and server-certificate failures (not the client
    // certificate, not the pin).
    bool isServerTrustFailure() const;
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace quillmer
