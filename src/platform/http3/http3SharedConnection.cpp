/*
 * Runs the requests of many callers over one connection at a time, on a thread started on demand.
 * send() queues a pending request, wakes the thread and waits; drive() opens connections in a loop
 * and feeds them from the queue until it is empty or the object is stopping. The lock ties the
 * queue to m_running, so a queued request has a thread that will see it.
 */
#include "platform/http3/http3SharedConnection.h"

#include "platform/http3/http3Connection.h"
#include "platform/http3/http3PendingRequest.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmer {

Http3SharedConnection::Http3SharedConnection(Http3ClientOptions options, std::chrono::milliseconds idleClose)
    : m_options(std::move(options))
    , m_idleClose(idleClose)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Http3SharedConnection::~Http3SharedConnection()
{
    {
        std::lock_guard lock(m_lock);
        // Set before the wake-up, so the thread finds the flag when it looks; the descriptor
        // outlives the thread that reads it.
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_wakeFd);
}

void Http3SharedConnection::wake() const
{
    const uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

Http3Response Http3SharedConnection::send(Http3Request request, const CancelToken* cancel)
{
    auto pending = std::make_shared<Http3PendingRequest>(std::move(request));
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            throw Http3Error(Http3Error::Kind::cancelled);
        m_queue.push_back(pending);
        if (!m_running) {
            // The last connection's thread has ended (or is ending: it takes the lock no more).
            if (m_thread.joinable())
                m_thread.join();
            m_running = true;
            m_thread = std::thread([this] { drive(); });
        }
    }
    // The eventfd keeps its count, so this is not lost if a thread just started is not yet waiting
    // on it.
    wake();
    std::optional<Http3Result> result = pending->wait(cancel);
    if (!result) {
        wake(); // the connection ends the withdrawn request's stream
        throw Http3Error(Http3Error::Kind::cancelled);
    }
    if (result->error)
        throw *result->error;
    return std::move(*result->response);
}

void Http3SharedConnection::drive()
{
    Http3Connection::Feed feed;
    feed.wakeHandle = m_wakeFd;
    feed.take = [this] {
        // Clears the wake-ups before taking the queue; a request pushed afterwards signals again.
        uint64_t count = 0;
        while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(m_lock);
        std::vector<std::shared_ptr<Http3PendingRequest>> taken(m_queue.begin(), m_queue.end());
        m_queue.clear();
        return taken;
    };
    feed.stopping = [this] {
        std::lock_guard lock(m_lock);
        return m_stopping;
    };
    // Counted before the requests it failed are completed: their callers read the count.
    feed.ending = [this](const Http3Connection::ServeEnd& end) {
        // A connection that broke after three answers without stalling matches neither branch, so
        // the count stays as it was.
        if (end.broken && end.handshakeDone && !end.pathChanged && (end.answered == 0 || end.stalled))
            ++m_lostInARow;
        else if (!end.broken)
            m_lostInARow = 0;
    };
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            // The empty check and clearing m_running happen under one lock: send() either queues
            // before it and is served, or sees false and starts a new thread.
            if (m_queue.empty() || m_stopping) {
                for (const auto& pending : m_queue)
                    pending->complete(Http3Result{std::nullopt, Http3Error(Http3Error::Kind::cancelled)});
                m_queue.clear();
                m_running = false;
                return;
            }
        }
        ++m_opened;
        Http3Connection connection(m_options, nullptr);
        Http3Connection::ServeEnd end = connection.serve(feed, m_idleClose);
        if (!end.handedBack.empty()) {
            std::lock_guard lock(m_lock);
            // Handed-back requests go to the front in their old order, ahead of those queued
            // meanwhile. The loop then opens a new connection for them, or cancels them when
            // stopping.
            m_queue.insert(m_queue.begin(), end.handedBack.begin(), end.handedBack.end());
        }
    }
}

} // namespace quillmer
