#include "node/eventStreamReader.h"

#include "node/eventStreamParser.h"
#include "node/nodeInboxError.h"
#include "node/nodeTransportError.h"

#include <openssl/crypto.h>

namespace quillmer {

EventStreamReader::EventStreamReader(Request request, const CancelToken* cancel)
    : m_context(std::make_unique<QObject>())
{
    if (cancel && cancel->waitHandle() >= 0) {
        m_cancelWatch = std::make_unique<QSocketNotifier>(cancel->waitHandle(), QSocketNotifier::Read);
        QObject::connect(m_cancelWatch.get(), &QSocketNotifier::activated, m_context.get(), [this] {
            // The descriptor stays readable once cancelled.
            m_cancelWatch->setEnabled(false);
            stop();
        });
    }
    m_thread = std::thread([this, request = std::move(request)] {
        run(request);
        // The connection's TLS state is gone; so is this thread, and with it OpenSSL's record of it.
        OPENSSL_thread_stop();
    });
}

EventStreamReader::~EventStreamReader()
{
    stop();
    m_thread.join();
}

void EventStreamReader::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_cancel.cancel();
    m_roomFreed.notify_all();
}

void EventStreamReader::run(const Request& request)
{
    EventStreamParser parser;
    const auto onHead = [](const NodeInboxNW::Response& head) {
        if (head.status >= 400)
            throw NodeInboxError::http(head.status, QStringLiteral("SSE 连接失败"));
    };
    const auto onBody = [this, &parser](QByteArrayView piece) {
        publish(parser.feed(piece));
        return !parser.isFinished();
    };
    try {
        try {
            NodeInboxNW::stream(request.url, request.headers, request.limits, std::nullopt, request.checkCertificate,
                                onHead, onBody, &m_cancel);
        } catch (const NodeInboxNW::NWClientError& e) {
            throw NodeTransportError::fromClientError(e);
        }
        if (!parser.isFinished())
            publish(parser.finish());
        end(nullptr);
    } catch (...) {
        end(std::current_exception());
    }
}

void EventStreamReader::publish(QList<InboxSession> snapshots)
{
    if (snapshots.isEmpty())
        return;
    std::unique_lock lock(m_lock);
    m_roomFreed.wait(lock, [this] { return m_stopping || qsizetype(m_queue.size()) < maxQueued; });
    if (m_stopping)
        throw Cancelled();
    for (InboxSession& snapshot : snapshots)
        m_queue.push_back(std::move(snapshot));
    postWakeLocked();
}

void EventStreamReader::end(std::exception_ptr error)
{
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_error = std::move(error);
    postWakeLocked();
}

void EventStreamReader::wait(std::coroutine_handle<> waiting)
{
    std::lock_guard lock(m_lock);
    m_waiting = waiting;
    if (!m_queue.empty() || m_ended)
        postWakeLocked();
}

void EventStreamReader::postWakeLocked()
{
    if (!m_waiting || m_wakePosted)
        return;
    m_wakePosted = true;
    // Queued, also from the owner's own thread: every batch starts from a fresh turn of the
    // event loop, so a node that sends without pause cannot hold the loop.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            std::coroutine_handle<> waiting;
            {
                std::lock_guard lock(m_lock);
                waiting = std::exchange(m_waiting, {});
                m_wakePosted = false;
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
        std::lock_guard lock(m_lock);
        while (!m_queue.empty() && batch.snapshots.size() < maxBatch) {
            batch.snapshots.append(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        if (m_queue.empty() && m_ended) {
            batch.ended = true;
            batch.error = m_error;
        }
    }
    m_roomFreed.notify_all();
    return batch;
}

} // namespace quillmer
