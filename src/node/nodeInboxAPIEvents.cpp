#include "node/nodeInboxAPI.h"

#include "base/cancelToken.h"
#include "node/eventStreamReader.h"
#include "node/nwClientError.h"

namespace quillmer {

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

    // A line break in the ticket would split the request head; such a ticket is refused before
    // connecting, as every node request refuses it.
    const QString ticket = client->ticket();
    if (ticket.contains(u'\r') || ticket.contains(u'\n') || ticket.contains(QChar(0)))
        throw NodeInboxError::message(
            NodeInboxNW::NWClientError::invalidHeader(QStringLiteral("Authorization")).description());

    EventStreamReader::Request request;
    request.url = url;
    request.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + ticket},
                       {QStringLiteral("Accept"), QStringLiteral("text/event-stream")}};
    // With a pin, a plain base is refused here, before connecting; over TLS only the pinned leaf
    // is admitted, before the request (and its ticket) is written.
    request.checkCertificate = client->certificateCheck(url);
    // The whole stream may last an hour; so may a silence between two events.
    request.limits = {3600, 3600};

    if (cancel)
        cancel->throwIfCancelled();
    // The caller's cancel closes the connection at once, also while the node sends nothing.
    EventStreamReader reader(std::move(request), cancel);
    for (;;) {
        // Named, not a temporary: g++ 12 may destroy temporaries of a co_await expression twice.
        EventStreamReader::NextBatch next = reader.next();
        EventStreamReader::Batch batch = co_await next;
        // Once the caller cancelled, no snapshot still waiting is handed over.
        if (cancel)
            cancel->throwIfCancelled();
        for (InboxSession& snapshot : batch.snapshots) {
            co_yield snapshot;
            if (cancel)
                cancel->throwIfCancelled();
        }
        if (batch.ended) {
            if (batch.error)
                std::rethrow_exception(batch.error);
            co_return;
        }
    }
}

} // namespace quillmer
