#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <utility>

namespace quillmer {

// One HTTP request before it is sent: what the network layer sends and what the curl replay
// renders. Headers keep the order they were set in; setting a name again replaces its value.
struct HttpRequest {
    QByteArray method;  // empty counts as "GET"
    QUrl url;
    QList<std::pair<QString, QString>> headers;
    QByteArray body;
    // The request fails when no data moves for this long.
    std::chrono::milliseconds timeout{60000};

    // Sets a header; a name set before (compared without regard to case) gets the new value.
    void setHeader(const QString& name, const QString& value);

    bool operator==(const HttpRequest&) const = default;
};

} // namespace quillmer
