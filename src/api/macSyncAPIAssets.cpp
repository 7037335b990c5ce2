// The asset look-up by content hash and the central cover replacement.
#include "api/macSyncAPI.h"

#include "base/pathNames.h"
#include "net/apiCurlReplay.h"

#include <QUrlQuery>

namespace quillmer {

// Looks up an asset by its content hash. The body is decoded before the status is examined, so an
// error answer that does not decode fails through decodeFailure(), while one that does decode can
// supply its own message. Below status 400 a missing ok counts as success.
QCoro::Task<AssetByHashResponse> MacSyncAPI::fetchAssetByHash(QString token, QString hash)
{
    HttpRequest r = request(QStringLiteral("/v1/mac-sync/asset-by-hash"), QByteArrayLiteral("GET"));
    // The lower-case form goes into both the query and the record, so the two agree.
    const QString lowered = hash.toLower();
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery expects encoded text: an "&" in the hash becomes %26
    // and stays part of the value, where a bare one would start another item.
    query.addQueryItem(QStringLiteral("content_hash"), QString::fromLatin1(QUrl::toPercentEncoding(lowered)));
    r.url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!r.url.isValid())
        throw MacSyncAPIError::message(QStringLiteral("asset-by-hash URL 无效"));
    r.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);

    const QString params = ApiCurlReplay::paramsLine({{QStringLiteral("content_hash"), lowered}});
    Call call{std::move(r), QStringLiteral("GET mac-sync/asset-by-hash"), params, std::nullopt,
              ApiCurlReplay::defaultRedactKeys()};
    const HttpResponse response = co_await exchange(std::move(call));
    auto answer = decodeJSON<AssetByHashResponse>(response.body);
    if (response.status >= 400 || !answer.ok.value_or(true))
        throw MacSyncAPIError::message(answer.message.value_or(QStringLiteral("对账失败")));
    co_return answer;
}

// Sends the cover as the raw request body, with its hash, name and size in headers. The answer is
// decoded first and judged afterwards, as in fetchAssetByHash().
QCoro::Task<CoverReplaceResponse> MacSyncAPI::replaceCoverOnCenter(QString token, QString hash, QString fileName,
                                                                   QByteArray data, RequestDebugHook debug)
{
    HttpRequest r = request(QStringLiteral("/v1/mac-sync/cover-replace"), QByteArrayLiteral("POST"));
    // This and byteCount must be read before data is moved into the body.
    const QString size = QString::number(data.size());
    r.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    r.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    r.setHeader(QStringLiteral("X-Content-Hash"), hash);
    r.setHeader(QStringLiteral("X-File-Name"), PathNames::headerEncoded(fileName));
    r.setHeader(QStringLiteral("X-Size-Bytes"), size);
    const qint64 byteCount = data.size();
    r.body = std::move(data);

    const QString params = ApiCurlReplay::paramsLine({{QStringLiteral("X-Content-Hash"), hash},
                                                      {QStringLiteral("X-File-Name"), fileName},
                                                      {QStringLiteral("body_bytes"), size}});
    // The header carries the name percent-encoded, the parameters as it is.
    Call call{std::move(r),
              QStringLiteral("POST mac-sync/cover-replace（中央换封面）"),
              params,
              byteCount,
              ApiCurlReplay::defaultRedactKeys(),
              {{QStringLiteral("X-File-Name"), fileName, WrittenName::Kind::file}}};
    const HttpResponse response = co_await exchange(std::move(call), std::move(debug));
    auto answer = decodeJSON<CoverReplaceResponse>(response.body);
    // Stricter than the look-up: an absent ok is a refusal too, since an empty optional does not
    // equal true. The text is the message, else the result, else the fixed wording. Status 200
    // with only a result "x" therefore fails with "x".
    if (response.status >= 400 || answer.ok != true)
        throw MacSyncAPIError::message(
            answer.message.value_or(answer.result.value_or(QStringLiteral("中央换封面失败"))));
    co_return answer;
}

} // namespace quillmer
