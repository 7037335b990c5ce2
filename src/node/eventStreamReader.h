#pragma once

#include "base/cancelToken.h"
#include "node/inboxSession.h"
#include "node/nodeInboxNW.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmer {

// Reads one session event stream on a thread of its own, over the node layer's own HTTP/1.1
// client, and hands the decoded snapshots to the thread that made it (which must run an event
// loop). Whatever the node sends, the memory stays bounded: the head is capped, the body is read
// in pieces of at most 64 KiB, an overlong line is dropped (EventStreamParser), and at most
// maxQueued snapshots wait for the consumer before the reader stops reading. The owner's thread
// only takes decoded snapshots, a few at a time, each batch from a fresh turn of its event loop.
//
// The request's status of 400 or more ends the stream with NodeInboxError::http(status,
// "SSE 连接失败") before any of the body is read; transport failures end it with
// NodeTransportError (refusedByPin when `checkCertificate` refuses the server). A cancel of the
// caller's token closes the connection at once, as destruction does, and ends the stream with
// Cancelled.
class EventStreamReader {
public:
    static constexpr qsizetype maxQueued = 256;
    static constexpr qsizetype maxBatch = 16;

    struct Request {
        QUrl url;
        NodeInboxNW::Headers headers;
        // The node client's certificate rule (see TLSPinningDelegate::guardRequest).
        std::function<void(const QString&)> checkCertificate;
        NodeInboxNW::StreamLimits limits;
    };

    // The next snapshots in arrival order; `ended` once the stream is over (with `error` when it
    // failed) and nothing is left to take.
    struct Batch {
        QList<InboxSession> snapshots;
        bool ended = false;
        std::exception_ptr error;
    };

    // Awaits the next batch; always resumes from the owner's event loop.
    class NextBatch {
    public:
        explicit NextBatch(EventStreamReader& reader)
            : m_reader(reader)
        {
        }
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { m_reader.wait(waiting); }
        Batch await_resume() { return m_reader.take(); }

    private:
        EventStreamReader& m_reader;
    };

    // Starts reading at once. `cancel` (optional) must outlive the reader; it is watched on the
    // owner's event loop.
    explicit EventStreamReader(Request request, const CancelToken* cancel = nullptr);
    // Cancels the read and returns at once: the owner's thread never waits for the worker, which
    // the cancel wakes but a busy machine may not run for a while. The worker keeps what it
    // shares with the reader alive until it ends.
    ~EventStreamReader();

    // The workers' threads are not the readers' but the process's: each is joined once it has
    // ended (when a reader starts or goes), never handed to a queue that could drop it while it
    // runs. At the end of the process, endAll() closes every stream still open (a reader kept
    // alive by work that never resumes included) and waits for the workers for at most
    // `patience`. False when one still runs then: the process must end without its exit
    // handlers, which would tear down what that thread is inside of.
    static bool endAll(std::chrono::milliseconds patience);
    EventStreamReader(const EventStreamReader&) = delete;
    EventStreamReader& operator=(const EventStreamReader&) = delete;

    NextBatch next() { return NextBatch(*this); }

private:
    // What the worker shares with the owner, kept alive by both.
    struct State {
        CancelToken cancel;
        std::mutex lock;
        std::condition_variable roomFreed;
        std::deque<InboxSession> queue;
        bool ended = false;
        bool stopping = false;
        std::exception_ptr error;
        std::coroutine_handle<> waiting;
        bool wakePosted = false;
        // Lives on the owner's thread; wake-ups are queued to it, and dropped with it. Cleared
        // (under `lock`) when the reader goes.
        QObject* context = nullptr;
    };

    static void run(const std::shared_ptr<State>& state, const Request& request);
    // Ends the read: the worker's waits end at once and it stops with Cancelled.
    static void stop(State& state);
    // Worker side: queues snapshots, waiting while the consumer is maxQueued behind.
    static void publish(const std::shared_ptr<State>& state, QList<InboxSession> snapshots);
    static void end(const std::shared_ptr<State>& state, std::exception_ptr error);
    // Owner side.
    void wait(std::coroutine_handle<> waiting);
    Batch take();
    static void postWakeLocked(const std::shared_ptr<State>& state);

    const std::shared_ptr<State> m_state = std::make_shared<State>();
    const std::unique_ptr<QObject> m_context;
    // Watches the caller's cancel token on the owner's thread.
    std::unique_ptr<QSocketNotifier> m_cancelWatch;
};

} // namespace quillmer
