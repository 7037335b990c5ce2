#include "system/updateFetch.h"

#include "base/transportError.h"
#include "net/replyFailure.h"
#include "platform/fileError.h"
#include "system/updateError.h"

#include <QFileDevice>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace quillmer {
namespace {

using Kind = TransportError::Kind;

constexpr qint64 readWindow = 256 * 1024;

// A failed write to the sink, in the user's words: a full disk says so.
FileError writeError(QIODevice* sink)
{
    auto* file = qobject_cast<QFileDevice*>(sink);
    const QString path = file ? file->fileName() : QString();
    if (file && file->error() == QFileDevice::ResourceError)
        return FileError(FileError::Operation::write, path, QStringLiteral("磁盘空间不足"));
    return FileError(FileError::Operation::write, path, sink->errorString());
}

// Writes all of `piece`: a short write (a disk filling up) is retried, so the one that fails
// carries the system's reason.
bool writeWhole(QIODevice* sink, const QByteArray& piece)
{
    qint64 done = 0;
    while (done < piece.size()) {
        const qint64 written = sink->write(piece.constData() + done, piece.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A byte count as the limits are stated: whole MB or GB.
QString sizeText(qint64 bytes)
{
    constexpr qint64 mb = 1024 * 1024;
    if (bytes >= 1024 * mb && bytes % (1024 * mb) == 0)
        return QString::number(bytes / (1024 * mb)) + QStringLiteral(" GB");
    return QString::number(double(bytes) / double(mb), 'g', 4) + QStringLiteral(" MB");
}

} // namespace

UpdateFetch::UpdateFetch(std::optional<QSslConfiguration> tls)
    : m_tls(std::move(tls))
{
}

QCoro::Task<HttpAnswer> UpdateFetch::get(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what)
{
    QIODevice* noSink = nullptr;
    Progress noProgress;
    co_return co_await exchange(url, idle, maxBytes, what, noSink, noProgress);
}

QCoro::Task<HttpAnswer> UpdateFetch::save(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what,
                                          QIODevice* sink, Progress progress)
{
    co_return co_await exchange(url, idle, maxBytes, what, sink, progress);
}

void UpdateFetch::abort()
{
    if (m_current)
        m_current->abort();
}

QCoro::Task<HttpAnswer> UpdateFetch::exchange(QUrl url, std::chrono::milliseconds idle, qint64 maxBytes, QString what,
                                              QIODevice* sink, Progress progress)
{
    if (!url.isValid() || url.isRelative())
        throw TransportError(Kind::badURL, url.toString());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_tls)
        request.setSslConfiguration(*m_tls);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // The network library holds at most this much of the body before it stops reading from the
    // socket, so the body is taken in small pieces whatever the server sends.
    reply->setReadBufferSize(readWindow);
    m_current = reply.get();

    struct Verdict {
        bool timedOut = false;
        bool tooLarge = false;
        std::optional<FileError> writeFailure;
        qint64 received = 0;
        QByteArray body;
    };
    auto verdict = std::make_shared<Verdict>();
    QPointer<QNetworkReply> guard(reply.get());
    auto* idleTimer = new QTimer(reply.get());
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(idle);
    QObject::connect(idleTimer, &QTimer::timeout, reply.get(), [guard, verdict] {
        verdict->timedOut = true;
        if (guard)
            guard->abort();
    });
    auto restart = [idleTimer] { idleTimer->start(); };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, idleTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, idleTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, verdict, maxBytes] {
        if (!guard)
            return;
        const QVariant announced = guard->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes) {
            verdict->tooLarge = true;
            guard->abort();
        }
    });
    // Takes what has arrived: to the sink, or to the body in memory, never past the limit.
    auto take = [guard, verdict, sink, maxBytes] {
        if (!guard || verdict->tooLarge || verdict->writeFailure)
            return;
        const QByteArray piece = guard->readAll();
        verdict->received += piece.size();
        if (verdict->received > maxBytes) {
            verdict->tooLarge = true;
            guard->abort();
            return;
        }
        if (!sink) {
            verdict->body += piece;
            return;
        }
        if (!writeWhole(sink, piece)) {
            verdict->writeFailure = writeError(sink);
            guard->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    idleTimer->start();

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    idleTimer->stop();
    take();

    if (verdict->tooLarge)
        throw UpdateError(UpdateError::Kind::tooLarge, what + QStringLiteral("超过 ") + sizeText(maxBytes) + QStringLiteral(" 上限"));
    if (verdict->writeFailure)
        throw *verdict->writeFailure;
    // An error status is an answer; only a request without one is a transport failure.
    if (std::optional<TransportError> failure = ReplyFailure::of(*reply, verdict->timedOut))
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError(Kind::other, reply->errorString());

    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = std::move(verdict->body);
    co_return answer;
}

} // namespace quillmer
