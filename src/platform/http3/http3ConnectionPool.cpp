/*
 * Sends a request over a kept connection chosen by origin, pin and response limit, or over a new
 * one. send() runs on the caller's thread: it gets a Pooled from connectionFor(), queues the
 * request with add() and sleeps on the returned Waiter. The connection's own thread pulls requests
 * and cancels through the feed methods and gives results back through finished(). An eventfd wakes
 * that thread; the Waiter's token wakes the caller. The pool's lock is taken before a Pooled's
 * lock, never while one is held.
 */
#include "platform/http3/http3ConnectionPool.h"

#include "platform/http3/http3Connection.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHttp3Pool, "quillmer.http3.pool")

namespace quillmer {

namespace {

using Kind = Http3Error::Kind;
using Clock = std::chrono::steady_clock;

// Scheme, host and port: what one connection may serve.
QString originOf(const QUrl& url)
{
    // The default port is written out, so a URL without a port and one with :443 give the same
    // origin.
    return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + u':'
        + QString::number(url.port(443));
}

QString keyOf(const Http3ClientOptions& options, const QString& origin)
{
    // The pin is lower-cased so that its spelling does not split connections. Without a pin its
    // part is empty: a limit of 1000 then ends the key in "||1000". A request that joins a kept
    // connection runs under the options that connection was opened with.
    return origin + u'|' + options.pinnedFingerprintHex.value_or(QString()).toLower() + u'|'
        + QString::number(options.maxResponseBytes);
}

} // namespace

// One kept-open connection: the feed of its Http3Connection, which runs on the thread started
// with the first request.
class Http3ConnectionPool::Pooled final : public Http3Feed {
public:
    struct Waiter {
        CancelToken done; // fired once `result` is set
        std::mutex lock;
        std::optional<Http3Result> result;
    };

    Pooled(QString key, Http3ClientOptions options, std::chrono::milliseconds idleClose)
        : m_key(std::move(key))
        , m_options(std::move(options))
        , m_idleClose(idleClose)
        , m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    ~Pooled() override
    {
        // The order matters: shutdown() makes the thread finish without waiting out the idle time,
        // and the descriptor is closed only after the join because the thread still uses it until
        // then.
        shutdown();
        if (m_thread.joinable())
            m_thread.join();
        if (m_wake >= 0)
            ::close(m_wake);
    }

    const QString& key() const { return m_key; }

    bool ended() const
    {
        const std::lock_guard lock(m_lock);
        return m_closed;
    }

    // Takes the connection for one request of its own; false when it is taken or ended.
    bool reserve()
    {
        const std::lock_guard lock(m_lock);
        if (m_closed || m_reserved)
            return false;
        m_reserved = true;
        return true;
    }

    void release()
    {
        const std::lock_guard lock(m_lock);
        m_reserved = false;
    }

    // Queues a request; none when this connection takes no more.
    std::shared_ptr<Waiter> add(Http3Request request, quint64& ticket)
    {
        auto waiter = std::make_shared<Waiter>();
        {
            const std::lock_guard lock(m_lock);
            if (m_closed)
                return nullptr;
            // Tickets start at 1 and are not reused within a connection. The queue entry and its
            // waiter are stored under one lock, so finished() can find the waiter as soon as the
            // thread can take the request.
            ticket = ++m_lastTicket;
            m_queue.push_back(Item{ticket, std::move(request)});
            m_waiters.emplace(ticket, waiter);
            m_lastActive = Clock::now();
            if (!m_thread.joinable())
                m_thread = std::thread([this] { runConnection(); });
        }
        wake();
        return waiter;
    }

    void cancel(quint64 ticket)
    {
        {
            const std::lock_guard lock(m_lock);
            m_cancels.push_back(ticket);
        }
        wake();
    }

    void shutdown()
    {
        {
            const std::lock_guard lock(m_lock);
            m_shutdown = true;
            // This covers requests still in the queue as well as those already taken, since a
            // waiter stays in the map until its result arrives.
            for (const auto& [ticket, waiter] : m_waiters)
                m_cancels.push_back(ticket);
        }
        wake();
    }

    // Http3Feed, on the connection's thread.
    int waitHandle() const override { return m_wake; }

    std::vector<Item> takeRequests() override
    {
        // Drained before the queue is read: a request added after the drain makes the descriptor
        // readable again, so it is noticed on the next turn. The other way round, its wake-up
        // could be swallowed.
        drainWake();
        const std::lock_guard lock(m_lock);
        std::vector<Item> taken(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        return taken;
    }

    std::vector<quint64> takeCancels() override
    {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_cancels, {});
    }

    void finished(quint64 ticket, Http3Result result) override
    {
        std::shared_ptr<Waiter> waiter;
        {
            const std::lock_guard lock(m_lock);
            m_lastActive = Clock::now();
            const auto found = m_waiters.find(ticket);
            if (found == m_waiters.end())
                return;
            waiter = std::move(found->second);
            m_waiters.erase(found);
        }
        // Answered outside m_lock. The waiter is shared, so this works even when send() has
        // already thrown for a cancelled token and dropped its own reference.
        answer(*waiter, std::move(result));
    }

    bool closeWhenIdle() override
    {
        const std::lock_guard lock(m_lock);
        // The queue check and the closing share the lock that add() takes, so a request is either
        // seen here or refused there with a null waiter. With an idle time of 15 s and the last
        // activity at 100 s, the connection closes from 115 s on; a shutdown skips that wait.
        if (!m_queue.empty())
            return false;
        if (m_shutdown || Clock::now() - m_lastActive >= m_idleClose)
            m_closed = true;
        return m_closed;
    }

private:
    static void answer(Waiter& waiter, Http3Result result)
    {
        {
            // The result is stored before the token fires, because send() dereferences it without
            // a check once the token has fired.
            const std::lock_guard lock(waiter.lock);
            waiter.result = std::move(result);
        }
        waiter.done.cancel();
    }

    void runConnection()
    {
        qCDebug(lcHttp3Pool).noquote() << "opening a connection for" << m_key;
        // An exception that left the thread function would end the whole process; caught here, it
        // still lets the remaining waiters be answered below.
        try {
            Http3Connection connection(m_options, nullptr, this);
            connection.run({});
        } catch (const std::exception& error) {
            qCWarning(lcHttp3Pool) << "connection ended by" << error.what();
        }
        // Requests queued after the connection took its last ones were never sent.
        std::map<quint64, std::shared_ptr<Waiter>> left;
        {
            const std::lock_guard lock(m_lock);
            // Closing and emptying the map in one step means no waiter can be added after the last
            // ones are collected, which would leave its caller blocked.
            m_closed = true;
            m_queue.clear();
            left = std::exchange(m_waiters, {});
        }
        for (const auto& [ticket, waiter] : left) {
            Http3Result result;
            // requestSent keeps its default of false, which is what lets send() make its second
            // attempt.
            result.error = Http3Error(Kind::connectionClosed);
            answer(*waiter, std::move(result));
        }
        qCDebug(lcHttp3Pool).noquote() << "connection for" << m_key << "ended";
    }

    void wake()
    {
        if (m_wake < 0)
            return;
        const uint64_t one = 1;
        // Only an interrupted write is repeated. A full counter also fails the write, but then the
        // descriptor is readable already.
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void drainWake()
    {
        uint64_t count = 0;
        // One read returns the whole count and resets it, so three wake-ups come out as a single
        // 3; the next read fails as the descriptor does not block, and the loop ends.
        while (m_wake >= 0 && ::read(m_wake, &count, sizeof count) > 0) {
        }
    }

    const QString m_key;
    const Http3ClientOptions m_options;
    const std::chrono::milliseconds m_idleClose;
    const int m_wake;
    mutable std::mutex m_lock;
    std::deque<Item> m_queue;
    std::vector<quint64> m_cancels;
    std::map<quint64, std::shared_ptr<Waiter>> m_waiters;
    quint64 m_lastTicket = 0;
    Clock::time_point m_lastActive = Clock::now();
    bool m_closed = false;
    bool m_shutdown = false;
    bool m_reserved = false;
    std::thread m_thread;
};

Http3ConnectionPool::Http3ConnectionPool(Sharing sharing, std::chrono::milliseconds idleClose)
    : m_sharing(sharing)
    , m_idleClose(idleClose)
{
}

Http3ConnectionPool::~Http3ConnectionPool()
{
    std::vector<std::shared_ptr<Pooled>> connections;
    {
        const std::lock_guard lock(m_lock);
        connections = std::exchange(m_connections, {});
    }
    // All are told to stop before any is destroyed, so they wind down side by side instead of one
    // after another.
    for (const auto& connection : connections)
        connection->shutdown();
    // Each one's destructor waits for its thread.
}

int Http3ConnectionPool::connectionsOpened() const
{
    const std::lock_guard lock(m_lock);
    return m_opened;
}

std::shared_ptr<Http3ConnectionPool::Pooled> Http3ConnectionPool::connectionFor(const Http3ClientOptions& options,
                                                                                const QString& origin)
{
    const QString key = keyOf(options, origin);
    const std::lock_guard lock(m_lock);
    // Dropping the last reference joins the connection's thread under the pool's lock. That cannot
    // deadlock, as the thread never takes this lock.
    std::erase_if(m_connections, [](const std::shared_ptr<Pooled>& c) { return c->ended(); });
    const bool ownConnection = m_sharing == Sharing::requestAtATime;
    // reserve() changes state, so it must come last, after the key has matched. With
    // requestAtATime, a second parallel request finds the first connection reserved and opens
    // another.
    for (const auto& connection : m_connections)
        if (connection->key() == key && (!ownConnection || connection->reserve()))
            return connection;
    auto made = std::make_shared<Pooled>(key, options, m_idleClose);
    // Reserved before the list shows it and still under the lock, so no other request can take it
    // first.
    if (ownConnection)
        made->reserve();
    m_connections.push_back(made);
    ++m_opened;
    return made;
}

Http3Response Http3ConnectionPool::send(const Http3ClientOptions& options, Http3Request request,
                                        const CancelToken* cancel)
{
    if (request.url.scheme() != QLatin1String("https") || request.url.host().isEmpty())
        throw Http3Error(Kind::badURL);
    const QString origin = originOf(request.url);
    // A request that never left a connection which ended under it goes once more, on a new one.
    for (int attempt = 0;; ++attempt) {
        if (cancel && cancel->isCancelled())
            throw Http3Error(Kind::cancelled);
        std::shared_ptr<Pooled> connection;
        std::shared_ptr<Pooled::Waiter> waiter;
        quint64 ticket = 0;
        // A connection can end between being chosen and add(). The next round then drops it from
        // the list and picks or opens another, which does not count as an attempt.
        while (!waiter) {
            connection = connectionFor(options, origin);
            waiter = connection->add(request, ticket); // shares the body, copies nothing
            if (!waiter)
                connection->release();
        }
        // A connection taken for this request alone is free again once it has its answer.
        struct Release {
            // Declared after the shared pointer, so it is destroyed first and the reference stays
            // valid on return, throw and retry alike.
            Pooled& connection;
            ~Release() { connection.release(); }
        } const release{*connection};
        // poll skips a negative descriptor, so without a token only the waiter's slot counts.
        pollfd fds[2] = {{waiter->done.waitHandle(), POLLIN, 0}, {cancel ? cancel->waitHandle() : -1, POLLIN, 0}};
        while (!waiter->done.isCancelled()) {
            if (cancel && cancel->isCancelled()) {
                connection->cancel(ticket);
                throw Http3Error(Kind::cancelled);
            }
            const timespec second{1, 0};
            ::ppoll(fds, 2, &second, nullptr);
        }
        Http3Result result;
        {
            const std::lock_guard lock(waiter->lock);
            result = std::move(*waiter->result);
        }
        if (result.response)
            return std::move(*result.response);
        const Http3Error& error = *result.error;
        // Attempt 0 may lead to attempt 1; a failure there is thrown whatever its kind.
        if (attempt == 0 && error.kind() == Kind::connectionClosed && !error.requestSent())
            continue;
        throw error;
    }
}

} // namespace quillmer
