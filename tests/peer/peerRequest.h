#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quillmer::peer {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP request as the simulator received it. Handlers read it; the server records a copy.
struct PeerRequest {
    QByteArray method;
    QByteArray target; // the request target exactly as sent: path and query, still encoded
    QByteArray path; // the target before "?", still percent-encoded
    QByteArray query; // the target after "?", still percent-encoded; empty without one
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // in arrival order, names as the client wrote them
    QByteArray body; // the whole body (chunked bodies already joined)
    qint64 bodySize = 0; // the body's size, also when the recording keeps only a prefix
    bool tls = false;
    quint16 localPort = 0;
    QHash<QString, QString> params; // values of "{name}" segments of the matched route

    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // A query item, percent-decoded; none when absent.
    std::optional<QString> queryItem(const QString& name) const;
    // The token of an "Authorization: Bearer <token>" header; none without such a header.
    std::optional<QByteArray> bearerToken() const;
};

} // namespace quillmer::peer
