#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QIODevice;

namespace quillmer {

// The status and body of one answer, whatever the status.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// The GETs of the self-update: the manifest and the image, over the update's own network
// manager, never from a local cache, redirects followed unless they go from https to http.
// The time-out is an idle limit: the request fails when no byte moves for that long. A request
// that gets no answer throws TransportError. Every body is bounded: an announced length above
// `maxBytes` is refused before the body is read, and a body that grows past it is cut off; both
// throw UpdateError (tooLarge, `what` naming the body). The network library buffers at most a
// small window of the body, so a fast or endless server costs no memory. Used on one thread (the
// one that made it); it must outlive the coroutines it starts.
class UpdateFetch {
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit UpdateFetch(std::optional<QSslConfiguration> tls);

    // The whole answer in memory (for the small manifest).
    QCoro::Task<HttpAnswer> get(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what);
    // The body written to `sink` as it arrives (the answer's body stays empty); `progress` gets
    // the bytes so far and the announced total (-1 when unknown). A failed write aborts the
    // transfer and throws FileError ("磁盘空间不足" when the disk is full).
    QCoro::Task<HttpAnswer> save(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what,
                                 QIODevice* sink, Progress progress);
    // Ends the transfer under way, which then throws TransportError (cancelled).
    void abort();

private:
    QCoro::Task<HttpAnswer> exchange(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what,
                                     QIODevice* sink, Progress progress);

    QNetworkAccessManager m_network;
    std::optional<QSslConfiguration> m_tls;
    QPointer<QNetworkReply> m_current;
};

} // namespace quillmer
