#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace quillmer::NodeInboxNW {

// The result of one HTTP/1.1 exchange: the final status, the header fields (names lower-cased,
// values trimmed, a repeated name keeps its last value) and the de-framed body.
struct Response {
    qint64 status = 0;
    QMap<QString, QString> headers;
    QByteArray body;
    // Set when the server closed before the body reached its declared length: the body holds
    // what came, and this is the parse failure's text for callers that need the whole body.
    std::optional<QString> shortBody;

    bool operator==(const Response&) const = default;
};

} // namespace quillmer::NodeInboxNW
