#pragma once

#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <memory>

namespace quillmer {

// Awaits the next sign of life of a streaming QNetworkReply: bytes to read, or its end. The
// coroutine is resumed from the event loop, never from inside the reply's own signal, so it may
// delete the reply. Destroying the awaiting coroutine drops the pending resumption with it.
class ReplyActivity {
public:
    explicit ReplyActivity(QNetworkReply* reply)
        : m_reply(reply)
    {
    }

    bool await_ready() const { return m_reply->bytesAvailable() > 0 || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_context = std::make_unique<QObject>();
        const auto resume = [this, waiting] {
            m_context.reset();
            waiting.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_context.get(), resume, Qt::QueuedConnection);
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), resume, Qt::QueuedConnection);
    }
    void await_resume() const { }

private:
    QNetworkReply* m_reply;
    std::unique_ptr<QObject> m_context;
};

} // namespace quillmer
