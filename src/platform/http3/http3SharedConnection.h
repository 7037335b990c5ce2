#pragma once

#include "platform/http3/http3Client.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmer {

class Http3PendingRequest;

// One QUIC connection to one origin, shared by the requests of many threads: each request is a
// stream of it, up to what the server allows at once, so parallel uploads to a node share one
// handshake, one congestion controller and one slow start instead of competing with each other
// at the bottleneck. The connection runs on a thread of its own while requests come, closes after
// `idleClose` without any, and is opened again for the next request. When it dies, the requests
// on it fail with its error (those it never sent go to the next connection; when the local
// address went away, those that may be sent again go too).
//
// send() blocks and may be called from any number of threads at once; all requests must go to
// the origin and certificate rule the object was made for (Http3ClientOptions).
class Http3SharedConnection {
public:
    explicit Http3SharedConnection(Http3ClientOptions options,
                                   std::chrono::milliseconds idleClose = std::chrono::seconds(15));
    ~Http3SharedConnection();
    Http3SharedConnection(const Http3SharedConnection&) = delete;
    Http3SharedConnection& operator=(const Http3SharedConnection&) = delete;

    // One request over the shared connection. Throws Http3Error (cancelled at once when `cancel`
    // fires; the stream is ended in the background).
    Http3Response send(Http3Request request, const CancelToken* cancel = nullptr);

    const Http3ClientOptions& options() const { return m_options; }
    // Connections opened so far.
    int connectionsOpened() const { return m_opened.load(); }
    // Connections in a row lost after their handshake, either without answering any request or
    // on a path that stopped carrying data (whatever they answered before); a connection that
    // ends well resets it, one that loses its local address neither counts nor resets. Raised
    // before the requests of the lost connection are completed.
    int connectionsLostInARow() const { return m_lostInARow.load(); }
    // Starts that count afresh: the losses so far are no longer held against the connection
    // (the time its user gave up on it for them is over).
    void forgetLostConnections() { m_lostInARow = 0; }

private:
    void drive();
    void wake() const;

    const Http3ClientOptions m_options;
    const std::chrono::milliseconds m_idleClose;
    int m_wakeFd = -1;
    std::mutex m_lock; // guards the queue, m_running, m_stopping and m_thread
    std::deque<std::shared_ptr<Http3PendingRequest>> m_queue;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
    std::atomic<int> m_opened{0};
    std::atomic<int> m_lostInARow{0};
};

} // namespace quillmer
