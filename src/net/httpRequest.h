#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <utility>

namespace quillmer {

// One HTTP request before it is sent, the same record for every client: what the control-plane
// client and the node client send and what the curl replay renders. Headers keep the order they
// were set in; setting a name again replaces its value.
struct HttpRequest {
    QByteArray method; // empty counts as "GET"
    QUrl url;
    QList<std::pair<QString, QString>> headers;
    QByteArray body;
    // How long the request may wait on the server: the control-plane client and the HTTP/3
    // carrier fail it when no data moves for this long, the one-shot HTTP/1.1 client holds each
    // of its steps to it.
    std::chrono::milliseconds timeout{60000};

    // The method to send: "GET" when none is set.
    QByteArray methodOrGet() const { return method.isEmpty() ? QByteArrayLiteral("GET") : method; }
    // The time-out in seconds, as the one-shot HTTP/1.1 client takes it.
    double timeoutSeconds() const { return double(timeout.count()) / 1000; }
    // Sets a header; a name set before (compared without regard to case) gets the new value.
    void setHeader(const QString& name, const QString& value);

    bool operator==(const HttpRequest&) const = default;
};

} // namespace quillmer
