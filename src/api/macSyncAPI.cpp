/*
 * Holds the steps that the client's operations share. request() checks the base URL and builds a
 * bare request, the operation adds headers and body, exchange() hands out the diagnostic record,
 * and send() passes the request to sendHttp(). decodeFailure() turns an unreadable answer body
 * into the error to show. One mutex guards the base URL, the hook, the TLS settings and the
 * time-out; it is never held across a co_await or a hook call.
 */
#include "api/macSyncAPI.h"

#include "base/apiBaseURL.h"
#include "base/utf8.h"
#include "net/apiCurlReplay.h"
#include "net/credentialMask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quillmer {

MacSyncAPI::MacSyncAPI(const QString& baseURLString)
    : m_baseURLString(APIBaseURL::normalize(baseURLString))
    , m_network(std::make_shared<QNetworkAccessManager>())
{
}

MacSyncAPI::~MacSyncAPI()
{
    // sendHttp() is given the shared manager too, so dropping this client's reference need not
    // destroy it. Aborting its replies is what ends the requests under way.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
        reply->abort();
}

QString MacSyncAPI::baseURLString() const
{
    QMutexLocker lock(&m_mutex);
    return m_baseURLString;
}

void MacSyncAPI::setBaseURLString(const QString& base)
{
    QMutexLocker lock(&m_mutex);
    // Stored as given, unlike in the constructor: baseURLString() returns this raw text until a
    // successful request() writes the normalised form back.
    m_baseURLString = base;
}

RequestDebugHook MacSyncAPI::onRequestDebug() const
{
    QMutexLocker lock(&m_mutex);
    return m_onRequestDebug;
}

void MacSyncAPI::setOnRequestDebug(RequestDebugHook hook)
{
    QMutexLocker lock(&m_mutex);
    m_onRequestDebug = std::move(hook);
}

void MacSyncAPI::setTlsConfiguration(const QSslConfiguration& tls)
{
    QMutexLocker lock(&m_mutex);
    m_tls = tls;
}

void MacSyncAPI::setTimeout(std::chrono::milliseconds timeout)
{
    QMutexLocker lock(&m_mutex);
    m_timeout = timeout;
}

HttpRequest MacSyncAPI::request(const QString& path, const QByteArray& method)
{
    // Read, check and write back under one lock: an address set on another thread meanwhile
    // is never overwritten by the normalised form of the one read before it.
    QMutexLocker lock(&m_mutex);
    const QString base = APIBaseURL::normalize(m_baseURLString);
    if (!APIBaseURL::isValid(base))
        throw MacSyncAPIError::badURL();
    // Strict parsing rejects a malformed address, where Qt's tolerant default would try to repair
    // it.
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw MacSyncAPIError::badURL();

    HttpRequest out;
    out.method = method;
    out.url = url;
    // Written back only after both checks, so a throw leaves the stored text as it was.
    m_baseURLString = base;
    out.timeout = m_timeout;
    return out;
}

QCoro::Task<HttpResponse> MacSyncAPI::send(HttpRequest request)
{
    std::optional<QSslConfiguration> tls;
    {
        // Copied in a scope of its own, so that the lock is released before the coroutine
        // suspends.
        QMutexLocker lock(&m_mutex);
        tls = m_tls;
    }
    co_return co_await sendHttp(m_network, std::move(request), std::move(tls));
}

QCoro::Task<HttpResponse> MacSyncAPI::exchange(Call call, RequestDebugHook debug)
{
    // Built first, because call.request is moved away when it is sent.
    const MacSyncRequestDebug record{call.name, call.params,
                                     ApiCurlReplay::command(call.request, call.binaryBodyBytes, call.redactKeys),
                                     call.names};
    // onRequestDebug() returns a copy, so the hook runs without the mutex and may itself call the
    // getters and setters; under the non-recursive mutex that would deadlock.
    if (const RequestDebugHook hook = onRequestDebug())
        hook(record);
    if (debug)
        debug(record);
    co_return co_await send(std::move(call.request));
}

MacSyncAPIError MacSyncAPI::decodeFailure(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue message = document.object().value(QStringLiteral("message"));
        if (message.isString() && !message.toString().isEmpty())
            return MacSyncAPIError::message(message.toString());
    }
    // The minimum keeps first() within the body: a body of 100 bytes is quoted whole, one of 1000
    // bytes only up to 240.
    const QString excerpt = utf8::decodeStrict(QByteArrayView(body).first(std::min<qsizetype>(240, body.size())))
                                .value_or(QStringLiteral("<binary>"));
    return MacSyncAPIError::message(QStringLiteral("响应解析失败：") + CredentialMask::masked(excerpt));
}

} // namespace quillmer
