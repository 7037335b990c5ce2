#pragma once

#include "net/httpRequest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>

namespace quillmer {

// One HTTP/3 request. A body is either `body` (sent straight from its buffer, never copied) or
// `bodySource`, called on the sending thread for the next piece until it returns an empty
// array; each piece is kept only until the server has acknowledged it.
struct Http3Request {
    QByteArray method = "GET";
    QUrl url; // https://host[:port]/path?query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::function<QByteArray()> bodySource;
    qint64 bodySourceLength = -1; // sent as content-length when not negative
    // The whole exchange, from the moment its stream opens to the last byte of the response; a
    // request waiting for the server to allow another stream waits as long again at most.
    std::chrono::milliseconds timeout{120'000};
    // Longest time in which no byte of this request moves (no response byte arrives and no
    // request byte is acknowledged), counted from the moment its stream opens; 0 for no such
    // limit. A slow link that keeps moving is held only to `timeout`.
    std::chrono::milliseconds idleTimeout{0};

    bool hasBody() const { return !body.isEmpty() || bodySource; }

    // The common request record as an HTTP/3 request: its method ("GET" when none), address,
    // header fields as UTF-8 and body (shared, not copied). Both time limits keep their defaults.
    static Http3Request from(const HttpRequest& request)
    {
        Http3Request h3;
        h3.method = request.methodOrGet();
        h3.url = request.url;
        for (const auto& [name, value] : request.headers)
            h3.headers.append({name.toUtf8(), value.toUtf8()});
        h3.body = request.body;
        return h3;
    }
};

} // namespace quillmer
