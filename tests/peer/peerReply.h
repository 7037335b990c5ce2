#pragma once

#include "peer/peerRequest.h"

#include <QJsonObject>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmer::peer {

// What the simulator sends back for one request. Either a formed HTTP/1.1 reply (status,
// headers, body; Content-Length and Connection are added) or raw bytes written exactly as
// given, for replies a correct server would never send.
struct PeerReply {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    HeaderList headers;
    QByteArray body;
    std::optional<QByteArray> raw; // written verbatim instead of a formed reply
    std::chrono::milliseconds delay{0}; // wait this long before the first byte
    bool closeAfter = false; // close the connection once the reply is written
    // Pieces written after the reply, each after its wait; the connection closes after the
    // last. For answers that arrive over time (an event stream, a body that stalls).
    QList<std::pair<std::chrono::milliseconds, QByteArray>> trickle;
    // Held by the connection for as long as it sends this reply: a route may keep a weak
    // reference to see whether the reply is still being sent.
    std::shared_ptr<const void> inFlight;

    static PeerReply json(int status, const QJsonObject& object);
    static PeerReply text(int status, const QByteArray& contentType, const QByteArray& body);
    // Raw bytes, then the connection closes (an empty text closes without answering).
    static PeerReply rawBytes(const QByteArray& bytes);

    PeerReply& withDelay(std::chrono::milliseconds wait)
    {
        delay = wait;
        return *this;
    }
    PeerReply& withHeader(const QByteArray& name, const QByteArray& value)
    {
        headers.append({name, value});
        return *this;
    }

    // The bytes of a formed reply: status line, headers, Content-Length, Connection, body.
    QByteArray serialize(bool keepAlive) const;
};

// The usual reason phrase of a status code ("OK", "Not Found", ...).
QByteArray reasonPhrase(int status);

} // namespace quillmer::peer
