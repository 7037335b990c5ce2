/*
 * Sorts the errors of a QNetworkReply into kinds of TransportError and decides which of them are
 * failures at all. of() reads the error and the HTTP status, asks isTransportFailure() when both
 * are present, and calls kindOf() only for what remains a failure.
 */
#include "net/replyFailure.h"

namespace quillmer::ReplyFailure {

using Kind = TransportError::Kind;

Kind kindOf(QNetworkReply::NetworkError error, bool timedOut)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return Kind::cannotConnect;
    case QNetworkReply::RemoteHostClosedError:
        return Kind::connectionLost;
    case QNetworkReply::TimeoutError:
        return Kind::timedOut;
    case QNetworkReply::OperationCanceledError:
        // Qt reports an abort() under this code, so only the caller's flag separates a timeout
        // from a cancel.
        return timedOut ? Kind::timedOut : Kind::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::tls;
    case QNetworkReply::ProtocolUnknownError:
        return Kind::unsupportedURL;
    default:
        return Kind::other;
    }
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Qt numbers connection errors from 1 and proxy errors from 101; a 404 is error 203 and falls
    // outside.
    const int code = int(error);
    return (code >= 1 && code < 200) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}

std::optional<TransportError> of(const QNetworkReply& reply, bool timedOut)
{
    const QNetworkReply::NetworkError error = reply.error();
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A connection lost after a status of 200 has error 2, so it still counts as a failure despite
    // the status.
    if (error == QNetworkReply::NoError || (answered && !isTransportFailure(error)))
        return std::nullopt;
    return TransportError(kindOf(error, timedOut), reply.errorString());
}

} // namespace quillmer::ReplyFailure
