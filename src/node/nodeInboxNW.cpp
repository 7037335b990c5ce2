/*
 * Performs one HTTP/1.1 exchange per connection, returning the answer whole through request or
 * handing it over in pieces through stream. Both start in sendRequest, which checks the input,
 * connects, compares the certificate's fingerprint with the pin and only then writes the request.
 * The bytes received are then fed to a ResponseParser until it reports the end or the server
 * closes.
 */
#include "node/nodeInboxNW.h"

#include "base/cancelToken.h"
#include "node/nodeConnection.h"
#include "node/responseLimits.h"
#include "node/responseParser.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillmer::NodeInboxNW {

namespace {

// Negative, infinite and NaN limits all become 0, a deadline that is due at once; 90000 seconds
// becomes 86400.
Deadline deadlineAfter(double seconds)
{
    // A day bounds every limit a node request has, and keeps the clock arithmetic finite.
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86'400.0) : 0.0;
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(clamped));
}

// Accepts the characters HTTP allows in a method or header name. Non-ASCII letters fail, and so
// does an empty name.
bool isToken(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// A line break would end the header early and let the rest of the value pass as further header
// lines. An empty value is accepted.
bool isSafeValue(const QString& value)
{
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return false;
    }
    return true;
}

// Writes the request line and headers without checking them, so sendRequest must have validated
// the method, names and values before. The method has to be in upper case for the Content-Length
// rule below.
QByteArray buildHead(const QString& method, const QUrl& url, const QString& host, int explicitPort,
                     const Headers& headers, const std::optional<QByteArray>& body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();

    // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" with port 8443
    // becomes [::1]:8443. A port of -1 means the URL named none, and none is written.
    QByteArray hostLine = host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8();
    if (explicitPort >= 0)
        hostLine += ':' + QByteArray::number(explicitPort);

    QByteArray head;
    head.reserve(256 + headers.size() * 64);
    head += method.toUtf8() + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + hostLine + "\r\n";
    head += "Connection: close\r\n";
    const bool acceptGiven = std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        return header.first.compare(u"Accept", Qt::CaseInsensitive) == 0;
    });
    if (!acceptGiven)
        head += "Accept: */*\r\n";
    for (const auto& [name, value] : headers) {
        // The body's own length is the only one sent: two differing lengths would let the
        // server read a different request than the one meant.
        if (name.compare(u"Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        head += name.toUtf8() + ": " + value.toUtf8() + "\r\n";
    }
    // A body that is present but empty still sends a length of 0. Without a body, GET and HEAD
    // send no length, while other methods state 0 so the server does not wait for one.
    if (body)
        head += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    else if (method != u"GET" && method != u"HEAD")
        head += "Content-Length: 0\r\n";
    head += "\r\n";
    return head;
}

// A request checked, connected under the pin rule and sent: the connection waits for the answer.
// The pin box lives as long as the connection, whose certificate check writes to it.
struct SentRequest {
    // Declared before the connection so that it is destroyed after it.
    PinBox pins;
    std::unique_ptr<NodeConnection> connection;
};

std::unique_ptr<SentRequest> sendRequest(const QUrl& url, const QString& verb, const Headers& headers,
                                         const std::optional<QByteArray>& body, double timeout,
                                         const std::optional<QString>& pinnedFingerprintHex,
                                         const std::function<void(const QString&)>& onObserved,
                                         const CancelToken* cancel)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        throw NWClientError::badURL();
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == u"https";
    // The port is kept in two forms: explicitPort for the Host line and port for connecting, which
    // falls back to 443 for https and 80 for any other scheme.
    const int explicitPort = url.port(-1);
    const int port = explicitPort >= 0 ? explicitPort : (tls ? 443 : 80);
    if (port <= 0 || port > 65535)
        throw NWClientError::badURL();

    if (!isToken(verb))
        throw NWClientError::invalidHeader(verb);
    for (const auto& [name, value] : headers) {
        if (!isToken(name) || !isSafeValue(value))
            throw NWClientError::invalidHeader(name);
    }
    const QByteArray head = buildHead(verb, url, host, explicitPort, headers, body);

    auto sent = std::make_unique<SentRequest>();
    PinBox& pins = sent->pins;
    if (pinnedFingerprintHex)
        pins.expected = pinnedFingerprintHex->toLower();

    // Connecting gets between 1 and 30 seconds: a timeout of 120 gives 30, one of 0.2 gives 1.
    const double connectLimit = std::max(std::min(timeout, 30.0), 1.0);
    sent->connection = std::make_unique<NodeConnection>(host, quint16(port), tls, pins, deadlineAfter(connectLimit),
                                                        cancel);

    // The observer runs before the comparison, so the caller learns the fingerprint even when the
    // next step refuses it.
    if (pins.observed && onObserved)
        onObserved(*pins.observed);
    // With a pin set, a connection that observed no certificate also counts as a mismatch, because
    // an empty optional differs from any value. This has to stay ahead of send, or the headers
    // would reach a node that was not verified.
    if (pins.expected && pins.observed != pins.expected)
        throw NWClientError::tlsPinMismatch(pins.observed, *pins.expected);

    sent->connection->send(head, body.value_or(QByteArray()), deadlineAfter(std::max(timeout, 1.0)));
    return sent;
}

} // namespace

Response request(const QUrl& url, const QString& method, const Headers& headers, const std::optional<QByteArray>& body,
                 double timeout, const std::optional<QString>& pinnedFingerprintHex,
                 const std::function<void(const QString&)>& onObserved, const CancelToken* cancel)
{
    const QString verb = method.isEmpty() ? QStringLiteral("GET") : method.toUpper();
    const auto sent = sendRequest(url, verb, headers, body, timeout, pinnedFingerprintHex, onObserved, cancel);
    NodeConnection& connection = *sent->connection;

    // The clock starts anew after sending, and this one deadline covers the whole answer.
    // Connecting, sending and receiving have separate limits, so a timeout of 120 can add up to 30
    // + 120 + 120 seconds.
    const Deadline receiveDeadline = deadlineAfter(timeout);
    ResponseParser parser(verb == u"HEAD");
    const auto buffer = std::make_unique<char[]>(size_t(receivePieceBytes));
    qint64 received = 0;
    for (;;) {
        const qsizetype n = connection.receive(buffer.get(), receivePieceBytes, receiveDeadline);
        if (n == 0) {
            // A server that closes without a byte has not answered in time.
            if (received == 0)
                throw NWClientError::timeout();
            return parser.finish();
        }
        received += n;
        // The parser can tell that the answer is complete before the server closes, which saves
        // waiting for the close.
        if (parser.feed(buffer.get(), n))
            return parser.finish();
    }
}

void stream(const QUrl& url, const Headers& headers, const StreamLimits& limits,
            const std::optional<QString>& pinnedFingerprintHex, const std::function<void(const QString&)>& onObserved,
            const std::function<void(const Response&)>& onHead, const std::function<bool(QByteArrayView)>& onBody,
            const CancelToken* cancel)
{
    // Taken before connecting, so the total includes connection and sending, for which limits.idle
    // serves as the timeout.
    const Deadline end = deadlineAfter(limits.total);
    const auto sent = sendRequest(url, QStringLiteral("GET"), headers, std::nullopt, limits.idle, pinnedFingerprintHex,
                                  onObserved, cancel);
    NodeConnection& connection = *sent->connection;

    // The head is handed over before the first piece of body, so a refusing status stops the
    // reader before any of the body reaches it. The sink only notes that the reader wants no
    // more; the parser finishes the piece it holds.
    bool headSeen = false;
    bool wanted = true;
    // Filled in later because its sink calls seeHead, which in turn reads the parser.
    std::optional<ResponseParser> parser;
    const auto seeHead = [&] {
        if (!headSeen) {
            headSeen = true;
            onHead(parser->response());
        }
    };
    parser.emplace([&](QByteArrayView piece) {
        seeHead();
        if (wanted)
            wanted = onBody(piece);
    });
    const auto buffer = std::make_unique<char[]>(size_t(streamPieceBytes));
    bool receivedAny = false;
    for (;;) {
        // The idle limit restarts with each piece but cannot pass the end: with a total of 3600
        // and an idle limit of 60, a wait begun at 3590 seconds lasts at most 10.
        const qsizetype n = connection.receive(buffer.get(), streamPieceBytes,
                                               std::min(end, deadlineAfter(limits.idle)));
        if (n == 0) {
            // A server that closes without a byte has not answered in time.
            if (!receivedAny)
                throw NWClientError::timeout();
            parser->finish();
            if (parser->hasHead())
                seeHead();
            return;
        }
        receivedAny = true;
        const bool complete = parser->feed(buffer.get(), n);
        // Hands over a head that arrived without any body yet; headSeen keeps onHead from running
        // twice.
        if (parser->hasHead())
            seeHead();
        if (complete || !wanted)
            return;
    }
}

} // namespace quillmer::NodeInboxNW
