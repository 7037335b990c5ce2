#include "api/httpExchange.h"

#include "base/transportError.h"
#include "net/replyFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace quillmer {
namespace {

using Kind = TransportError::Kind;

bool breaksTheHead(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

} // namespace

QCoro::Task<HttpResponse> sendHttp(std::shared_ptr<QNetworkAccessManager> network, HttpRequest request,
                                   std::optional<QSslConfiguration> tls)
{
    if (!request.url.isValid() || request.url.isRelative())
        throw TransportError(Kind::badURL, request.url.toString());

    QNetworkRequest outgoing(request.url);
    outgoing.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    // Each redirect is checked below: the network library would carry the bearer token and the
    // body to whatever host a redirect names.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (tls)
        outgoing.setSslConfiguration(*tls);
    for (const auto& [name, value] : request.headers) {
        // A line break in a header would end it early and let the rest pass as headers of
        // its own: such a request is refused, not sent.
        if (breaksTheHead(name) || breaksTheHead(value))
            throw TransportError(Kind::other, QStringLiteral("请求头 %1 含有换行或空字符，已拒绝发送").arg(name));
        outgoing.setRawHeader(name.toUtf8(), value.toUtf8());
    }

    const QByteArray method = request.methodOrGet();
    // A method that carries a body announces an empty one, as HTTP/1.1 asks of clients: the
    // network library sends no length at all, and servers may refuse that with 411.
    const QByteArray upper = method.toUpper();
    if (request.body.isEmpty() && (upper == "POST" || upper == "PUT" || upper == "PATCH"))
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        request.body.isEmpty() ? network->sendCustomRequest(outgoing, method)
                               : network->sendCustomRequest(outgoing, method, request.body),
        [](QNetworkReply* r) { r->deleteLater(); });

    // The time-out counts from the last data that moved, as an idle limit, not a total one.
    auto timedOut = std::make_shared<bool>(false);
    auto* idle = new QTimer(reply.get());
    idle->setSingleShot(true);
    idle->setInterval(request.timeout);
    QPointer<QNetworkReply> guard(reply.get());
    QObject::connect(idle, &QTimer::timeout, reply.get(), [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    // Redirects are followed on the request's own host only, and never from https to http.
    auto refusedRedirect = std::make_shared<QString>();
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(),
                     [guard, refusedRedirect, origin = request.url](const QUrl& target) {
                         if (!guard)
                             return;
                         const bool sameHost = target.host().compare(origin.host(), Qt::CaseInsensitive) == 0;
                         const bool downgrade = origin.scheme().compare(u"https", Qt::CaseInsensitive) == 0
                             && target.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
                         if (sameHost && !downgrade) {
                             emit guard->redirectAllowed();
                             return;
                         }
                         *refusedRedirect = target.toString(QUrl::RemoveUserInfo);
                         guard->abort();
                     });
    auto restart = [idle] { idle->start(); };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, idle, restart);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, idle, restart);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, idle, restart);
    idle->start();

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    idle->stop();

    if (!refusedRedirect->isEmpty())
        throw TransportError(Kind::other, QStringLiteral("已拒绝重定向到其他主机：%1").arg(*refusedRedirect));

    if (std::optional<TransportError> failure = ReplyFailure::of(*reply, *timedOut))
        throw *failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    HttpResponse response;
    response.status = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}

} // namespace quillmer
