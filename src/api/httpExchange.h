#pragma once

#include "api/httpRequest.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>

#include <QCoroTask>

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
// as the network library does by default) and waits for the whole answer. A request that gets
// no answer throws TransportError: no data moving for request.timeout is TimedOut, a refused
// certificate is TLS. An error status is an answer, not a failure. `tls` replaces the default
// TLS settings when given (a test trusting its own certificate authority, say).
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager* network, HttpRequest request,
    std::optional<QSslConfiguration> tls);

} // namespace quillmer
