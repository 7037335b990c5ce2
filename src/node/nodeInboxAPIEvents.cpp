#include "node/nodeInboxAPI.h"

#include "base/cancelToken.h"
#include "node/eventStreamParser.h"
#include "node/nodeTransportError.h"
#include "node/nwClientError.h"
#include "node/replyActivity.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QTimer>

namespace quillmer {

namespace {

// The whole stream may last an hour; so may a silence between two events.
constexpr int streamLimitMs = 3600 * 1000;
const char* const resourceTimeoutProperty = "quillmerStreamTimedOut";

NodeTransportError transportError(const QNetworkReply& reply)
{
    using K = NodeTransportError::Kind;
    const QString detail = reply.errorString();
    if (TLSPinningDelegate::refusedByPin(&reply))
        return NodeTransportError(K::refusedByPin, {});
    if (reply.property(resourceTimeoutProperty).toBool())
        return NodeTransportError(K::timedOut, detail);
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return NodeTransportError(K::timedOut, detail);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
        return NodeTransportError(K::cannotConnect, detail);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NodeTransportError(K::connectionLost, detail);
    case QNetworkReply::SslHandshakeFailedError:
        return NodeTransportError(K::secureConnectionFailed, detail);
    case QNetworkReply::ProtocolFailure:
        return NodeTransportError(K::badServerResponse, detail);
    default:
        return NodeTransportError(K::other, detail);
    }
}

} // namespace

QCoro::AsyncGenerator<InboxSession> NodeInboxAPI::events(const QString& id, const CancelToken* cancel)
{
    return eventStream(weak_from_this(), id, cancel);
}

QCoro::AsyncGenerator<InboxSession> NodeInboxAPI::eventStream(std::weak_ptr<NodeInboxAPI> weakClient, QString id,
                                                              const CancelToken* cancel)
{
    const std::shared_ptr<NodeInboxAPI> client = weakClient.lock();
    if (!client)
        co_return;
    const QUrl url(client->m_baseURLString + QStringLiteral("/v1/mac-inbox/sessions/") + id + QStringLiteral("/events"),
                   QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw NodeInboxError::badURL();

    // QNetworkAccessManager writes header values as given: a line break in the ticket would
    // split the request head, so such a ticket is refused as the one-shot client refuses it.
    const QString ticket = client->ticket();
    if (ticket.contains(u'\r') || ticket.contains(u'\n') || ticket.contains(QChar(0)))
        throw NodeInboxError::message(
            NodeInboxNW::NWClientError::invalidHeader(QStringLiteral("Authorization")).description());

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + ticket.toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    request.setTransferTimeout(streamLimitMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    // A manager of its own: a pooled connection would skip the handshake and with it the pin check.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    client->m_pins->watch(reply.get());
    QTimer resourceLimit;
    resourceLimit.setSingleShot(true);
    QObject::connect(&resourceLimit, &QTimer::timeout, reply.get(), [r = reply.get()] {
        r->setProperty(resourceTimeoutProperty, true);
        r->abort();
    });
    resourceLimit.start(streamLimitMs);

    // The caller's cancel aborts the connection at once, also while the node sends nothing.
    std::unique_ptr<QSocketNotifier> cancelWatch;
    if (cancel) {
        cancel->throwIfCancelled();
        if (cancel->waitHandle() >= 0) {
            cancelWatch = std::make_unique<QSocketNotifier>(cancel->waitHandle(), QSocketNotifier::Read);
            QObject::connect(cancelWatch.get(), &QSocketNotifier::activated, reply.get(),
                             [watch = cancelWatch.get(), r = reply.get()] {
                                 watch->setEnabled(false);
                                 r->abort();
                             });
        }
    }

    EventStreamParser parser;
    bool statusChecked = false;
    for (;;) {
        // Named, not a temporary: g++ 12 may destroy temporaries of a co_await expression twice.
        ReplyActivity activity(reply.get());
        co_await activity;
        if (cancel)
            cancel->throwIfCancelled();
        if (!statusChecked) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                statusChecked = true;
                if (status.toInt() >= 400)
                    throw NodeInboxError::http(status.toInt(), QStringLiteral("SSE 连接失败"));
            } else if (reply->isFinished() && reply->error() != QNetworkReply::NoError) {
                throw transportError(*reply);
            }
        }
        QList<InboxSession> snapshots = parser.feed(reply->readAll());
        for (InboxSession& snapshot : snapshots)
            co_yield snapshot;
        if (parser.isFinished())
            co_return;
        if (reply->isFinished()) {
            if (reply->bytesAvailable() > 0)
                continue;
            if (reply->error() != QNetworkReply::NoError)
                throw transportError(*reply);
            QList<InboxSession> last = parser.finish();
            for (InboxSession& snapshot : last)
                co_yield snapshot;
            co_return;
        }
    }
}

} // namespace quillmer
