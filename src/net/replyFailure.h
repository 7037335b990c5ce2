#pragma once

#include "base/transportError.h"

#include <QNetworkReply>

#include <optional>

// How the network library's failures read as TransportError, for every client that sends through
// a QNetworkAccessManager.
namespace quillmer::ReplyFailure {

// The kind of a reply's error; `timedOut` tells an abort by the caller's idle timer from a cancel.
TransportError::Kind kindOf(QNetworkReply::NetworkError error, bool timedOut);

// Whether the error means no answer arrived (the connection, the proxy or the protocol failed),
// as opposed to an error status, which is an answer.
bool isTransportFailure(QNetworkReply::NetworkError error);

// The failure of a finished reply that got no answer: a transport failure, or an error without
// any status. None for an answer, whatever its status.
std::optional<TransportError> of(const QNetworkReply& reply, bool timedOut);

} // namespace quillmer::ReplyFailure
