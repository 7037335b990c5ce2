#pragma once

#include "api/assetByHashResponse.h"
#include "api/coverReplaceResponse.h"
#include "api/httpExchange.h"
#include "api/loginResponse.h"
#include "api/loginResult.h"
#include "api/macSyncAPIError.h"
#include "api/profileResponse.h"
#include "api/targetsResponse.h"
#include "api/uploadTicketResponse.h"
#include "model/syncProfile.h"
#include "model/syncTargetInfo.h"
#include "net/httpRequest.h"
#include "net/requestDebug.h"

#include <QMutex>
#include <QSet>
#include <QSslConfiguration>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillmer {

// The diagnostic record of one control-plane request (the node client's is the same record).
using MacSyncRequestDebug = RequestDebug;

// The client of the control plane's "/v1/mac-sync/" API. Each operation is one HTTP exchange:
// no retry, no token refresh, no cache. Before sending, each operation hands a diagnostic
// record (name, masked parameters, masked curl line) to the debug hook when one is set, and to
// the operation's own hook where it takes one.
//
// The operations run on the thread that created the client (they need its event loop). The
// base URL and the debug hook may be read and changed from any thread. Destroying the client
// fails the requests still under way with a Cancelled transport error.
class MacSyncAPI {
public:
    explicit MacSyncAPI(const QString& baseURLString = {});
    ~MacSyncAPI();
    MacSyncAPI(const MacSyncAPI&) = delete;
    MacSyncAPI& operator=(const MacSyncAPI&) = delete;

    QString baseURLString() const;
    void setBaseURLString(const QString& base);
    RequestDebugHook onRequestDebug() const;
    void setOnRequestDebug(RequestDebugHook hook);

    // TLS settings for every request, e.g. a test trusting its own certificate authority.
    // Without them the system's trust store applies.
    void setTlsConfiguration(const QSslConfiguration& tls);
    // The idle time-out of each request (60 s unless changed).
    void setTimeout(std::chrono::milliseconds timeout);

    // The request for one exchange on the normalised base URL: method, URL, time-out, no
    // headers. Throws MacSyncAPIError::badURL() when the base or base + path is not a usable
    // URL; otherwise writes the normalised base back.
    HttpRequest request(const QString& path, const QByteArray& method);
    // Sends a request built by request() without a diagnostic record (the milestone report).
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<LoginResult> login(QString username, QString password, QString deviceId, QString deviceName);
    // Answers an authenticator step: path "/v1/mac-sync/mfa/setup/confirm" after a setup
    // step, "/v1/mac-sync/mfa/verify" after a verify step.
    QCoro::Task<LoginResult> postMfa(QString path, QString pendingToken, QString code);
    // Tells the control plane the token is no longer used; the answer is ignored.
    QCoro::Task<> logout(QString token);
    QCoro::Task<SyncProfile> syncProfile(QString token);
    QCoro::Task<QList<SyncTargetInfo>> fetchTargets(QString token);
    // `debug` receives this request's record besides the client's hook: the record of a request
    // made for one task goes to that task alone, while the client is shared.
    QCoro::Task<UploadTicketResponse> uploadTicket(QString token, std::optional<qint64> collectorNodePk,
                                                   std::optional<QString> incomingRelPath,
                                                   std::optional<QString> category, RequestDebugHook debug = {});
    QCoro::Task<AssetByHashResponse> fetchAssetByHash(QString token, QString hash);
    QCoro::Task<CoverReplaceResponse> replaceCoverOnCenter(QString token, QString hash, QString fileName,
                                                           QByteArray data, RequestDebugHook debug = {});

    // Decodes an answer body as T. A body that does not decode fails with its JSON "message"
    // when that is a non-empty string, else with "响应解析失败：" and the body's first 240
    // bytes (or "<binary>" when they are not valid UTF-8), with the values of credential
    // members (tokens, ticket, authenticator link, password) masked as "***".
    template <class T>
    static T decodeJSON(const QByteArray& body)
    {
        try {
            return json::decodeDocument<T>(body);
        } catch (const json::DecodeError&) {
            throw decodeFailure(body);
        }
    }
    static MacSyncAPIError decodeFailure(const QByteArray& body);

    // The result of an answer to a sign-in or an authenticator step.
    static LoginResult parseLoginResult(const LoginResponse& response);

private:
    struct Call {
        HttpRequest request;
        QString name;
        QString params;
        std::optional<qint64> binaryBodyBytes;
        QSet<QString> redactKeys;
        // The values of the user's names the request carries.
        QList<WrittenName> names = {};
    };
    // A GET on `path` with the bearer token, recorded under "GET <path>".
    Call bearerGet(const QString& path, const QString& token);
    // Sends the call after handing its record to the client's hook and to `debug`, the call's own.
    QCoro::Task<HttpResponse> exchange(Call call, RequestDebugHook debug = {});
    QCoro::Task<LoginResult> loginExchange(Call call, QString failurePrefix);

    mutable QMutex m_mutex;
    QString m_baseURLString;
    RequestDebugHook m_onRequestDebug;
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_timeout{60000};
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace quillmer
