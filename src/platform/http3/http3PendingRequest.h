#pragma once

#include "platform/http3/http3Client.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace quillmer {

class CancelToken;

// One request handed to a shared connection (Http3SharedConnection) and its result: the caller
// waits on it while the connection's thread sends the request and completes it.
class Http3PendingRequest {
public:
    explicit Http3PendingRequest(Http3Request request);
    ~Http3PendingRequest();
    Http3PendingRequest(const Http3PendingRequest&) = delete;
    Http3PendingRequest& operator=(const Http3PendingRequest&) = delete;

    const Http3Request& request() const { return m_request; }

    // Sets the result and wakes the caller; later calls change nothing.
    void complete(Http3Result result);
    // Blocks until complete() was called, or until `cancel` fires: then marks the request
    // withdrawn and gives none (the connection ends its stream at its next turn).
    std::optional<Http3Result> wait(const CancelToken* cancel);
    bool withdrawn() const { return m_withdrawn.load(); }

    // Whether the request was already handed back once by a connection that died before
    // opening its stream; the next such death fails it.
    bool handedBack = false;
    // How often a connection that lost its local address (the machine changed networks) handed
    // it back, sent or not, for a new connection.
    int pathHandbacks = 0;

private:
    Http3Request m_request;
    std::mutex m_lock;
    std::optional<Http3Result> m_result;
    int m_ready = -1; // an eventfd, readable once the result is set
    std::atomic<bool> m_withdrawn{false};
};

} // namespace quillmer
