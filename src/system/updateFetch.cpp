#include "system/updateFetch.h"

#include "base/transportError.h"
#include "net/replyFailure.h"
#include "platform/fileError.h"

#include <QFileDevice>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace quillmer {
namespace {

using Kind = TransportError::Kind;

QString sinkName(QIODevice* sink)
{
    if (auto* file = qobject_cast<QFileDevice*>(sink))
        return file->fileName();
    return {};
}

} // namespace

UpdateFetch::UpdateFetch(std::optional<QSslConfiguration> tls)
    : m_tls(std::move(tls))
{
}

QCoro::Task<HttpAnswer> UpdateFetch::get(QUrl url, std::chrono::milliseconds idle)
{
    QIODevice* noSink = nullptr;
    Progress noProgress;
    co_return co_await exchange(url, idle, noSink, noProgress);
}

QCoro::Task<HttpAnswer> UpdateFetch::save(QUrl url, std::chrono::milliseconds idle, QIODevice* sink, Progress progress)
{
    co_return co_await exchange(url, idle, sink, progress);
}

QCoro::Task<HttpAnswer> UpdateFetch::exchange(QUrl url, std::chrono::milliseconds idle, QIODevice* sink,
                                              Progress progress)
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

    auto timedOut = std::make_shared<bool>(false);
    auto writeFailure = std::make_shared<QString>();
    QPointer<QNetworkReply> guard(reply.get());
    auto* idleTimer = new QTimer(reply.get());
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(idle);
    QObject::connect(idleTimer, &QTimer::timeout, reply.get(), [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    auto restart = [idleTimer] { idleTimer->start(); };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, idleTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, idleTimer, restart);
    if (sink) {
        // The body goes to the file as it arrives, so an image of any size costs no memory.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, sink, writeFailure] {
            if (!guard || !writeFailure->isEmpty())
                return;
            const QByteArray piece = guard->readAll();
            if (sink->write(piece) != piece.size()) {
                *writeFailure = sink->errorString();
                guard->abort();
            }
        });
    }
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    idleTimer->start();

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    idleTimer->stop();

    if (!writeFailure->isEmpty())
        throw FileError(FileError::Operation::write, sinkName(sink), *writeFailure);
    // An error status is an answer; only a request without one is a transport failure.
    if (std::optional<TransportError> failure = ReplyFailure::of(*reply, *timedOut))
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError(Kind::other, reply->errorString());

    HttpAnswer answer;
    answer.status = status.toInt();
    const QByteArray rest = reply->readAll();
    if (sink) {
        if (sink->write(rest) != rest.size())
            throw FileError(FileError::Operation::write, sinkName(sink), sink->errorString());
    } else {
        answer.body = rest;
    }
    co_return answer;
}

} // namespace quillmer
