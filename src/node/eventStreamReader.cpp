#include "node/eventStreamReader.h"

#include "node/eventStreamParser.h"
#include "node/nodeInboxError.h"
#include "node/nodeTransportError.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace quillmer {

namespace {

// Every worker thread not yet joined, how to end its read, and whether it has ended. Never
// destroyed: a worker still blocked at the end of the process reaches it when it wakes.
struct Workers {
    struct Worker {
        std::function<void()> stop;
        std::shared_ptr<bool> ended; // guarded by `lock`
        std::thread thread;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Worker> threads;

    // Joins the workers that have ended; each has left its body, so none is waited for.
    // Called with `lock` held.
    void joinEndedLocked()
    {
        const auto ended = std::stable_partition(threads.begin(), threads.end(),
                                                 [](const Worker& worker) { return !*worker.ended; });
        for (auto it = ended; it != threads.end(); ++it)
            it->thread.join();
        threads.erase(ended, threads.end());
    }
};

Workers& workers()
{
    static auto* w = new Workers;
    return *w;
}

} // namespace

EventStreamReader::EventStreamReader(Request request, const CancelToken* cancel)
    : m_context(std::make_unique<QObject>())
{
    m_state->context = m_context.get();
    if (cancel && cancel->waitHandle() >= 0) {
        m_cancelWatch = std::make_unique<QSocketNotifier>(cancel->waitHandle(), QSocketNotifier::Read);
        QObject::connect(m_cancelWatch.get(), &QSocketNotifier::activated, m_context.get(), [this] {
            // The descriptor stays readable once cancelled.
            m_cancelWatch->setEnabled(false);
            stop(*m_state);
        });
    }
    Workers& w = workers();
    const std::lock_guard guard(w.lock);
    w.joinEndedLocked();
    auto ended = std::make_shared<bool>(false);
    std::thread thread([state = m_state, request = std::move(request), ended] {
        run(state, request);
        // The connection's TLS state is gone; so is this thread, and with it OpenSSL's record of it.
        OPENSSL_thread_stop();
        Workers& w = workers();
        const std::lock_guard guard(w.lock);
        *ended = true;
        w.changed.notify_all();
    });
    w.threads.push_back({[state = m_state] { stop(*state); }, std::move(ended), std::move(thread)});
}

EventStreamReader::~EventStreamReader()
{
    stop(*m_state);
    {
        std::lock_guard lock(m_state->lock);
        m_state->context = nullptr;
        m_state->waiting = {};
    }
    Workers& w = workers();
    const std::lock_guard guard(w.lock);
    w.joinEndedLocked();
}

bool EventStreamReader::endAll(std::chrono::milliseconds patience)
{
    Workers& w = workers();
    std::unique_lock guard(w.lock);
    for (const Workers::Worker& worker : w.threads)
        worker.stop();
    const bool allEnded = w.changed.wait_for(guard, patience, [&w] {
        return std::all_of(w.threads.begin(), w.threads.end(),
                           [](const Workers::Worker& worker) { return *worker.ended; });
    });
    // A worker that has left its body still has to return, which on a busy machine waits for a
    // processor. That is waited for only when the process goes on to its exit handlers; with a
    // worker still running it ends without them.
    if (allEnded)
        w.joinEndedLocked();
    return allEnded;
}

void EventStreamReader::stop(State& state)
{
    {
        std::lock_guard lock(state.lock);
        state.stopping = true;
    }
    state.cancel.cancel();
    state.roomFreed.notify_all();
}

void EventStreamReader::run(const std::shared_ptr<State>& state, const Request& request)
{
    EventStreamParser parser;
    const auto onHead = [](const NodeInboxNW::Response& head) {
        if (head.status >= 400)
            throw NodeInboxError::http(head.status, QStringLiteral("SSE 连接失败"));
    };
    const auto onBody = [&state, &parser](QByteArrayView piece) {
        publish(state, parser.feed(piece));
        return !parser.isFinished();
    };
    try {
        try {
            NodeInboxNW::stream(request.url, request.headers, request.limits, std::nullopt, request.checkCertificate,
                                onHead, onBody, &state->cancel);
        } catch (const NodeInboxNW::NWClientError& e) {
            throw NodeTransportError::fromClientError(e);
        }
        if (!parser.isFinished())
            publish(state, parser.finish());
        end(state, nullptr);
    } catch (...) {
        end(state, std::current_exception());
    }
}

void EventStreamReader::publish(const std::shared_ptr<State>& state, QList<InboxSession> snapshots)
{
    if (snapshots.isEmpty())
        return;
    std::unique_lock lock(state->lock);
    state->roomFreed.wait(lock, [&state] { return state->stopping || qsizetype(state->queue.size()) < maxQueued; });
    if (state->stopping)
        throw Cancelled();
    for (InboxSession& snapshot : snapshots)
        state->queue.push_back(std::move(snapshot));
    postWakeLocked(state);
}

void EventStreamReader::end(const std::shared_ptr<State>& state, std::exception_ptr error)
{
    std::lock_guard lock(state->lock);
    state->ended = true;
    state->error = std::move(error);
    postWakeLocked(state);
}

void EventStreamReader::wait(std::coroutine_handle<> waiting)
{
    std::lock_guard lock(m_state->lock);
    m_state->waiting = waiting;
    if (!m_state->queue.empty() || m_state->ended)
        postWakeLocked(m_state);
}

void EventStreamReader::postWakeLocked(const std::shared_ptr<State>& state)
{
    if (!state->waiting || state->wakePosted || !state->context)
        return;
    state->wakePosted = true;
    // Queued, also from the owner's own thread: every batch starts from a fresh turn of the
    // event loop, so a node that sends without pause cannot hold the loop. The wake-up runs on
    // the owner's thread, where the context lives; it is dropped with the context.
    QMetaObject::invokeMethod(
        state->context,
        [state] {
            std::coroutine_handle<> waiting;
            {
                std::lock_guard lock(state->lock);
                waiting = std::exchange(state->waiting, {});
                state->wakePosted = false;
            }
            if (waiting)
                waiting.resume();
        },
        Qt::QueuedConnection);
}

EventStreamReader::Batch EventStreamReader::take()
{
    Batch batch;
    {
        std::lock_guard lock(m_state->lock);
        while (!m_state->queue.empty() && batch.snapshots.size() < maxBatch) {
            batch.snapshots.append(std::move(m_state->queue.front()));
            m_state->queue.pop_front();
        }
        if (m_state->queue.empty() && m_state->ended) {
            batch.ended = true;
            batch.error = m_state->error;
        }
    }
    m_state->roomFreed.notify_all();
    return batch;
}

} // namespace quillmer
