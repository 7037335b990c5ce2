#pragma once

#include "base/cancelToken.h"
#include "platform/http3/http3Error.h"
#include "platform/http3/http3Request.h"
#include "platform/http3/http3Response.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace quillmer {

struct Http3ClientOptions {
    // SHA-256 of the expected leaf certificate (DER) as hex; compared case-insensitively.
    // Without a pin any certificate is accepted and nothing is remembered.
    std::optional<QString> pinnedFingerprintHex;
    // Longest wait for the QUIC handshake; a request's own time-out caps it further.
    std::chrono::milliseconds handshakeTimeout{10'000};
    // A response body beyond this size ends its request with responseTooLarge.
    qint64 maxResponseBytes = 64 * 1024 * 1024;
    // Longest time a connection may have request bytes out that no acknowledgement moves on (its
    // keep-alive packets may still pass): the path no longer carries data, and the connection
    // ends with pathStalled. 0 for no such limit.
    std::chrono::milliseconds stalledPathLimit{10'000};
};

// The outcome of one request of a batch: a response or the error that ended it.
struct Http3Result {
    std::optional<Http3Response> response;
    std::optional<Http3Error> error;

    // The response, or the error thrown.
    const Http3Response& value() const;
};

// A blocking HTTP/3 client over QUIC (ngtcp2 + nghttp3 + GnuTLS, TLS 1.3, ALPN "h3"). Each
// call opens one connection, runs its requests as parallel streams and closes it; calls are
// independent, so any number of threads may use one client at once. Call it from a worker
// thread (QtConcurrent::run) and co_await the future on the GUI thread; cancel through the
// token, which wakes the blocked call at once and ends it with Http3Error(cancelled).
class Http3Client {
public:
    explicit Http3Client(Http3ClientOptions options = {});

    // One request. Throws Http3Error.
    Http3Response send(Http3Request request, const CancelToken* cancel = nullptr) const;

    // Several requests to the same origin (scheme, host and port of the first URL) as
    // parallel streams of one connection. Results come in request order; a failed request
    // does not stop the others unless the connection itself fails.
    std::vector<Http3Result> sendAll(std::vector<Http3Request> requests, const CancelToken* cancel = nullptr) const;

    const Http3ClientOptions& options() const { return m_options; }

private:
    Http3ClientOptions m_options;
};

} // namespace quillmer
