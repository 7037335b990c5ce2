#pragma once

#include "base/cancelToken.h"
#include "platform/http3/http3Client.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmer {

// HTTP/3 requests over one QUIC connection per origin, kept open between requests: a request
// becomes a stream of the connection open for its origin and pin, or of a new one when there is
// none (or the open one ended). Each connection runs on a thread of its own and closes after
// `idleClose` without requests. Requests to one origin thus share one handshake and one
// congestion controller, which carries on its estimate of the path from one request to the next,
// instead of each paying a handshake and a start-up of its own.
//
// send() blocks like Http3Client::send() and may be called from any number of threads at once.
// A request that never left a connection which ended under it (a connection closed by the
// server while the request was queued) is sent once more on a new connection; a request that
// was under way when its connection failed fails with that error, for the caller to retry.
class Http3ConnectionPool {
public:
    // How requests to one origin use the connections kept for it.
    enum class Sharing {
        // All requests are streams of one connection (served one after another by nghttp3, in
        // the order they came, since a client cannot make its request bodies incremental).
        oneConnection,
        // A connection carries one request at a time; a request takes a kept connection that is
        // free, or opens another. Requests in parallel each have a connection of their own, as
        // with a connection per request, but save its handshake and start-up when one is free.
        requestAtATime,
    };

    explicit Http3ConnectionPool(Sharing sharing = Sharing::oneConnection,
                                 std::chrono::milliseconds idleClose = std::chrono::seconds(15));
    // Ends every connection (requests still under way fail as cancelled) and waits for them.
    ~Http3ConnectionPool();
    Http3ConnectionPool(const Http3ConnectionPool&) = delete;
    Http3ConnectionPool& operator=(const Http3ConnectionPool&) = delete;

    // One request. Throws Http3Error; a cancelled token ends it with Http3Error(cancelled).
    Http3Response send(const Http3ClientOptions& options, Http3Request request,
                       const CancelToken* cancel = nullptr);

    // How many connections this pool has opened so far.
    int connectionsOpened() const;

private:
    class Pooled;

    std::shared_ptr<Pooled> connectionFor(const Http3ClientOptions& options, const QString& origin);

    const Sharing m_sharing;
    const std::chrono::milliseconds m_idleClose;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Pooled>> m_connections;
    int m_opened = 0;
};

} // namespace quillmer
