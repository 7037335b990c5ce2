// The sync profile, the target list and the upload ticket.
#include "api/macSyncAPI.h"

#include "net/apiCurlReplay.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quillmer {
namespace {

// The parameters line of a request with nothing to list but its token, whose value is left out.
const QString kBearerParams = QStringLiteral("Authorization=Bearer \u2026");

// Status 200 is accepted with ok true or absent and refused with ok false; status 400 is refused
// even with ok true.
bool accepted(int status, std::optional<bool> ok)
{
    return status < 400 && ok.value_or(true);
}

} // namespace

// Builds the call without sending it. An unusable base URL throws from request(), before a record
// exists.
MacSyncAPI::Call MacSyncAPI::bearerGet(const QString& path, const QString& token)
{
    HttpRequest r = request(path, QByteArrayLiteral("GET"));
    r.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return Call{std::move(r), QStringLiteral("GET ") + path, kBearerParams, std::nullopt,
                ApiCurlReplay::defaultRedactKeys()};
}

// Takes two checks to succeed: the answer must be accepted, and it must contain a profile.
QCoro::Task<SyncProfile> MacSyncAPI::syncProfile(QString token)
{
    const HttpResponse response = co_await exchange(bearerGet(QStringLiteral("/v1/mac-sync/sync-profile"), token));
    const auto answer = decodeJSON<ProfileResponse>(response.body);
    if (!accepted(response.status, answer.ok))
        throw MacSyncAPIError::message(answer.message.value_or(QStringLiteral("拉取配置失败")));
    // ProfileResponse allows the profile to be absent, so an accepted answer can still lack it;
    // the check also guards the dereference below.
    if (!answer.sync_profile)
        throw MacSyncAPIError::message(answer.message.value_or(QStringLiteral("配置响应不完整")));
    co_return *answer.sync_profile;
}

QCoro::Task<QList<SyncTargetInfo>> MacSyncAPI::fetchTargets(QString token)
{
    const HttpResponse response = co_await exchange(bearerGet(QStringLiteral("/v1/mac-sync/targets"), token));
    const auto answer = decodeJSON<TargetsResponse>(response.body);
    if (!accepted(response.status, answer.ok))
        throw MacSyncAPIError::message(answer.message.value_or(QStringLiteral("拉取目标服务器失败")));
    // An accepted answer without a list gives an empty list, not an error.
    co_return answer.targets.value_or(QList<SyncTargetInfo>());
}

// Requests a ticket, sending only the optional values that count as given. Each value enters the
// JSON body and the record's pairs in the same branch, so a new field needs both lines to keep the
// record true to the request.
QCoro::Task<UploadTicketResponse> MacSyncAPI::uploadTicket(QString token, std::optional<qint64> collectorNodePk,
                                                           std::optional<QString> incomingRelPath,
                                                           std::optional<QString> category, RequestDebugHook debug)
{
    HttpRequest r = request(QStringLiteral("/v1/mac-sync/upload-ticket"), QByteArrayLiteral("POST"));
    r.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    r.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));

    QJsonObject body;
    QStringList pairs;
    // A value below 1 is treated as not given: 0 sends no collector_node_pk, 7 sends 7.
    if (collectorNodePk && *collectorNodePk >= 1) {
        body.insert(QStringLiteral("collector_node_pk"), *collectorNodePk);
        pairs << QStringLiteral("collector_node_pk=") + QString::number(*collectorNodePk);
    }
    if (incomingRelPath && !incomingRelPath->isEmpty()) {
        body.insert(QStringLiteral("incoming_rel_path"), *incomingRelPath);
        pairs << QStringLiteral("incoming_rel_path=") + *incomingRelPath;
    }
    // Unlike an empty path, an empty category is sent; only an absent one is left out.
    if (category) {
        body.insert(QStringLiteral("category"), *category);
        pairs << QStringLiteral("category=") + *category;
    }
    // With no field given, the body is the empty object {}.
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Makes the record's order independent of the insertions above: category comes first, then
    // collector_node_pk, then incoming_rel_path.
    std::sort(pairs.begin(), pairs.end());
    const QString params = pairs.isEmpty() ? kBearerParams : pairs.join(u'&');

    Call call{std::move(r), QStringLiteral("POST /v1/mac-sync/upload-ticket"), params, std::nullopt,
              ApiCurlReplay::defaultRedactKeys()};
    const HttpResponse response = co_await exchange(std::move(call), std::move(debug));
    auto answer = decodeJSON<UploadTicketResponse>(response.body);
    if (!accepted(response.status, answer.ok))
        throw MacSyncAPIError::message(answer.message.value_or(QStringLiteral("upload-ticket 获取失败")));
    co_return answer;
}

} // namespace quillmer
