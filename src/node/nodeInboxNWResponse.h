#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quillmer::NodeInboxNW {

// The result of one HTTP/1.1 exchange: the final status, the header fields (names lower-cased,
// values trimmed, a repeated name keeps its last value) and the de-framed body.
struct Response {
    qint64 status = 0;
    QMap<QString, QString> headers;
    QByteArray body;

    bool operator==(const Response&) const = default;
};

} // namespace quillmer::NodeInboxNW
