#pragma once

#include "net/httpRequest.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace quillmer {

// A whole HTTP answer: its status and body, whatever the status.
struct HttpResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Sends one request through the manager (HTTP/2 where the server offers it, redirects followed
// on the request's own host only and never from https to http, since the request's token and
// body go along) and waits for the whole answer. A refused redirect throws TransportError
// (Other). A request that gets
// no answer throws TransportError: no data moving for request.timeout is TimedOut, a refused
// certificate is TLS. An error status is an answer, not a failure. `tls` replaces the default
// TLS settings when given (a test trusting its own certificate authority, say). A header whose
// name or value holds a line break or a NUL is refused before anything is sent. The manager is
// kept alive until the answer is in; aborting its replies fails the request as Cancelled.
QCoro::Task<HttpResponse> sendHttp(std::shared_ptr<QNetworkAccessManager> network, HttpRequest request,
                                   std::optional<QSslConfiguration> tls);

} // namespace quillmer
