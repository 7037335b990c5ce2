/*
 * Builds replies and turns them into HTTP/1.1 bytes. json() goes through text(), which fills a
 * formed reply for serialize() to write out, while rawBytes() sets the raw field, which the
 * connection sends in place of serialize()'s result. Delay and trickle are not part of the
 * serialized bytes; the connection acts on them.
 */
#include "peer/peerReply.h"

#include <QJsonDocument>

namespace quillmer::peer {

PeerReply PeerReply::json(int status, const QJsonObject& object)
{
    return text(status, "application/json; charset=utf-8", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

PeerReply PeerReply::text(int status, const QByteArray& contentType, const QByteArray& body)
{
    PeerReply reply;
    reply.status = status;
    reply.headers.append({"Content-Type", contentType});
    reply.body = body;
    return reply;
}

PeerReply PeerReply::rawBytes(const QByteArray& bytes)
{
    PeerReply reply;
    // Set even for empty bytes: the optional then holds a value, so nothing formed is sent and the
    // connection just closes.
    reply.raw = bytes;
    reply.closeAfter = true;
    return reply;
}

QByteArray PeerReply::serialize(bool keepAlive) const
{
    QByteArray out;
    out.reserve(body.size() + 256);
    // A reason given by the caller wins over the usual phrase; status 404 without one starts
    // "HTTP/1.1 404 Not Found".
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? reasonPhrase(status) : reason) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Taken from the body as it stands, so callers need not add a length; an empty body gives 0.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Keeps the status line complete for codes not listed: 418 gives "HTTP/1.1 418 Status".
        return "Status";
    }
}

} // namespace quillmer::peer
