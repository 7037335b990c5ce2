#pragma once

#include "node/nodeInboxNWResponse.h"
#include "node/nwClientError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace quillmer {
class CancelToken;
}

// The one-shot HTTP/1.1 client of the node inbox: one exchange per call, over a fresh TCP
// connection (TLS for "https"), closed afterwards. Blocking: call it on a worker thread (for
// example through runOnPool()). Every step has a hard deadline, and a cancel token ends any wait
// at once.
namespace quillmer::NodeInboxNW {

// Request header fields in the order they are sent.
using Headers = QList<std::pair<QString, QString>>;

// Sends `method` to `url` and returns the server's final answer (any status).
//
// - Connecting (TCP and TLS handshake) is limited to max(min(timeout, 30), 1) s, sending to
//   max(timeout, 1) s, and receiving ends timeout s after it starts.
// - TLS offers ALPN "http/1.1" and checks only the leaf certificate's SHA-256 fingerprint: with
//   `pinnedFingerprintHex` (any case) only that certificate is accepted; without it any is.
// - `onObserved` receives the fingerprint seen, after connecting and before any request byte is
//   sent; it may throw to refuse the server, and the connection is then closed unused.
// - A pin on a plain "http" URL always fails with tlsPinMismatch (no certificate is seen).
// - The request target is sent percent-encoded as the URL holds it. The head carries Host
//   (IPv6 literals in brackets, the port only when the URL names one), "Connection: close",
//   "Accept: */*" (unless `headers` hold an Accept field), then `headers`; "Content-Length" is computed from the body (and is "0" for a
//   body-less method other than GET and HEAD), replacing any the caller gave.
// - A CR, LF or NUL in a header name or value, or a name that is not a plain token, refuses the
//   request before connecting (invalidHeader).
//
// Throws NWClientError, or Cancelled when `cancel` fires.
Response request(const QUrl& url, const QString& method, const Headers& headers, const std::optional<QByteArray>& body,
                 double timeout, const std::optional<QString>& pinnedFingerprintHex = std::nullopt,
                 const std::function<void(const QString&)>& onObserved = {}, const CancelToken* cancel = nullptr);

// Time limits of a streamed answer, in seconds: `idle` for each wait on the server (connecting
// is held to at most 30 s of it), `total` for the whole exchange.
struct StreamLimits {
    double idle = 3600;
    double total = 3600;
};

// One read of a streamed answer asks the socket for at most this many bytes, so a server that
// sends without pause is handled in small steps.
inline constexpr qsizetype streamPieceBytes = 64 * 1024;

// Sends a GET to `url` as request() does (same head, pin rule and `onObserved`) and hands the
// answer over as it arrives: `onHead` gets the final status and header fields before any of the
// body, then `onBody` each de-framed piece of body (at most streamPieceBytes) until it returns
// false, the body ends or the server closes. Nothing of the body is kept here; the heads are
// capped as on request(). `onHead` and `onBody` may throw to end the exchange.
//
// Throws NWClientError (timeout when a limit passes), what the callbacks throw, or Cancelled.
void stream(const QUrl& url, const Headers& headers, const StreamLimits& limits,
            const std::optional<QString>& pinnedFingerprintHex, const std::function<void(const QString&)>& onObserved,
            const std::function<void(const Response&)>& onHead, const std::function<bool(QByteArrayView)>& onBody,
            const CancelToken* cancel = nullptr);

} // namespace quillmer::NodeInboxNW
