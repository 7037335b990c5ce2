/*
 * Carries the life of an upload session on the node: it is created, fed with chunks, completed,
 * watched, read for its log and deleted, and a cover can be stored beside it. Methods build a
 * request with makeRequest, add headers and body where needed, report it through emitDebug and run
 * it. Those that only decode the answer hand it to send; those that treat some statuses specially
 * call perform and look at the status themselves. The chunk, complete and delete calls take a
 * session id, so createSession has to come first.
 */
#include "node/nodeInboxAPI.h"

#include "base/pathNames.h"
#include "base/text.h"
#include "net/apiCurlReplay.h"

#include <QJsonObject>

namespace quillmer {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The members of a session's meta that carry the user's names, and how each is masked: the
// video's title, its path below the sync folder, the folder's name and the series' title.
constexpr std::pair<QStringView, WrittenName::Kind> kNamedMeta[] = {
    {u"title", WrittenName::Kind::folder},
    {u"relative_path", WrittenName::Kind::filePath},
    {u"sync_folder_name", WrittenName::Kind::folder},
    {u"series_title", WrittenName::Kind::folder},
};

} // namespace

// Opens a session from the caller's description and returns the node's first snapshot of it. The
// session is taken by value, so the changes made to its meta below stay in this call.
InboxSession NodeInboxAPI::createSession(NewSession session, const CancelToken* cancel)
{
    NodeRequest request = makeRequest(m_baseURLString + QStringLiteral("/v1/mac-inbox/sessions"),
                                      QStringLiteral("POST"), 60, true);
    QMap<QString, QString>& meta = session.meta;
    // The three meta entries follow different rules: source is only a default and a caller's value
    // wins, while title is overwritten with the one derived from the file name. A category set on
    // the session replaces one already in meta, but without it meta's own category stays.
    if (!meta.contains(QStringLiteral("source")))
        meta.insert(QStringLiteral("source"), QStringLiteral("mac_sync"));
    meta.insert(QStringLiteral("title"), PathNames::title(session.fileName));
    if (session.category)
        meta.insert(QStringLiteral("category"), *session.category);

    QJsonObject metaObject;
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        metaObject.insert(it.key(), it.value());
    QJsonObject body{
        {QStringLiteral("content_hash"), session.contentHash},
        {QStringLiteral("size_bytes"), session.sizeBytes},
        {QStringLiteral("file_name"), session.fileName},
        {QStringLiteral("transport"), session.transport},
        {QStringLiteral("parallel"), session.parallel},
        {QStringLiteral("force"), session.force},
        {QStringLiteral("meta"), metaObject},
    };
    // Optional fields are left out of the body when unset rather than sent as null or zero. A set
    // category is sent twice, here at the top level and inside meta.
    if (session.chunkSize)
        body.insert(QStringLiteral("chunk_size"), *session.chunkSize);
    if (session.category)
        body.insert(QStringLiteral("category"), *session.category);
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
    request.body = json::writeCompact(body);
    // The request is reported once its headers and body are complete. The texts "(ticket)" and
    // "default" appear only in this report and stand for fields that the body does not carry.
    emitDebug(QStringLiteral("POST /v1/mac-inbox/sessions"),
              ApiCurlReplay::paramsLine({
                  {QStringLiteral("content_hash"), session.contentHash},
                  {QStringLiteral("size_bytes"), QString::number(session.sizeBytes)},
                  {QStringLiteral("file_name"), session.fileName},
                  {QStringLiteral("transport"), session.transport},
                  {QStringLiteral("parallel"), QString::number(session.parallel)},
                  {QStringLiteral("force"), yesNo(session.force)},
                  {QStringLiteral("category"), session.category.value_or(QStringLiteral("(ticket)"))},
                  {QStringLiteral("chunk_size"),
                   session.chunkSize ? QString::number(*session.chunkSize) : QStringLiteral("default")},
              }),
              request, std::nullopt, sessionNames(session.fileName, meta));
    return send<InboxSession>(request, cancel);
}

// Lists the user's own names in a session request together with the way each has to be masked, for
// emitDebug. A key of kNamedMeta that is absent or empty adds nothing, so the list may be shorter
// than the table. A new meta key that carries a user's name must be added to kNamedMeta, or it
// will be missing from this list.
QList<WrittenName> NodeInboxAPI::sessionNames(const QString& fileName, const QMap<QString, QString>& meta)
{
    QList<WrittenName> names;
    if (!fileName.isEmpty())
        names.append({QStringLiteral("file_name"), fileName, WrittenName::Kind::file});
    // Works on a copy and sets the title again, so the result is right even when the given meta
    // has no title or an outdated one.
    QMap<QString, QString> named = meta;
    named.insert(QStringLiteral("title"), PathNames::title(fileName));
    for (const auto& [key, kind] : kNamedMeta) {
        if (const auto it = named.constFind(key.toString()); it != named.cend() && !it->isEmpty())
            names.append({key.toString(), *it, kind});
    }
    return names;
}

// Sends one chunk and returns the node's answer to it. The chunk may name its own endpoint;
// without one it goes to the client's base URL.
ChunkPutResponse NodeInboxAPI::putChunk(const ChunkUpload& chunk, const CancelToken* cancel)
{
    const QString chunkBase = text::trimmedSlashes(chunk.endpoint.value_or(m_baseURLString));
    NodeRequest request = makeRequest(chunkUrl(chunkBase, chunk.sessionId, chunk.index, chunk.chunkPathTemplate),
                                      QStringLiteral("PUT"), 600, true);
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")});
    if (chunk.sha256)
        request.headers.append({QStringLiteral("X-Chunk-Sha256"), *chunk.sha256});
    // The comparison is exact and case-sensitive: any other name, or none, leaves the request
    // without HTTP/3.
    request.http3Capable = chunk.transportName == u"quic";
    request.body = chunk.data; // shared, not copied

    const Exchange exchange = perform(request, cancel);
    // This test must come before the general one, since 429 is also at least 400. Otherwise a busy
    // node would surface as a plain http error, and a caller that backs off on tooManyRequests
    // would not do so.
    if (exchange.status == 429)
        throw NodeInboxError::tooManyRequests();
    if (exchange.status >= 400) {
        // Chunks are reported only on failure, unlike the other calls here, which report before
        // sending. A 429 has already left above and is not reported either.
        emitDebug(QStringLiteral("PUT chunk/") + QString::number(chunk.index),
                  ApiCurlReplay::paramsLine({
                      {QStringLiteral("session_id"), chunk.sessionId},
                      {QStringLiteral("index"), QString::number(chunk.index)},
                      {QStringLiteral("body_bytes"), QString::number(chunk.data.size())},
                      {QStringLiteral("sha256"), chunk.sha256.value_or(QStringLiteral("—"))},
                      {QStringLiteral("endpoint"), chunkBase},
                  }),
                  request, chunk.data.size());
        // The node's message is preferred, then its error field, then the fixed text. A message
        // that is present but empty still counts as present and is used.
        const ErrorFields fields = errorFields(exchange.body);
        throw NodeInboxError::http(exchange.status,
                                   fields.message.value_or(fields.error.value_or(QStringLiteral("分片上传失败"))));
    }
    return decodeWhole<ChunkPutResponse>(exchange);
}

// Builds the address of one chunk. Without a template, session "s1" and index 3 give the path
// /v1/mac-inbox/sessions/s1/chunks/3. A template replaces the whole path, and {index} is the only
// placeholder filled in, wherever it occurs; the session id is not inserted into it. No slash is
// added between base and path, so a template has to start with one.
QString NodeInboxAPI::chunkUrl(const QString& base, const QString& sessionId, qint64 index,
                               const std::optional<QString>& chunkPathTemplate)
{
    QString path = chunkPathTemplate.value_or(QStringLiteral("/v1/mac-inbox/sessions/") + sessionId
                                              + QStringLiteral("/chunks/{index}"));
    path.replace(QStringLiteral("{index}"), QString::number(index));
    return text::trimmedSlashes(base) + path;
}

// Shared by the calls that answer with a session snapshot. The suffix is appended straight after
// the id, so it brings its own slash, and an empty one addresses the session itself.
InboxSession NodeInboxAPI::sessionCall(const QString& id, const QString& method, const QString& suffix, double timeout,
                                       const CancelToken* cancel)
{
    const NodeRequest request = makeRequest(m_baseURLString + QStringLiteral("/v1/mac-inbox/sessions/") + id + suffix,
                                            method, timeout, true);
    emitDebug(method + QStringLiteral(" /sessions/") + id + suffix, QStringLiteral("session_id=") + id, request,
              std::nullopt);
    return send<InboxSession>(request, cancel);
}

InboxSession NodeInboxAPI::sessionSnapshot(const QString& id, const CancelToken* cancel)
{
    return sessionCall(id, QStringLiteral("GET"), QString(), 15, cancel);
}

// Allows the node half an hour to answer, against 15 seconds for a snapshot, so call it where a
// long wait is acceptable or pass a cancel token.
InboxSession NodeInboxAPI::complete(const QString& id, const CancelToken* cancel)
{
    return sessionCall(id, QStringLiteral("POST"), QStringLiteral("/complete"), 1800, cancel);
}

// Repeats the steps of sessionCall because the answer decodes to a NodeSessionLog, not to an
// InboxSession.
NodeSessionLog NodeInboxAPI::sessionLog(const QString& id, const CancelToken* cancel)
{
    const NodeRequest request = makeRequest(m_baseURLString + QStringLiteral("/v1/mac-inbox/sessions/") + id
                                                + QStringLiteral("/log"),
                                            QStringLiteral("GET"), 15, true);
    emitDebug(QStringLiteral("GET /sessions/") + id + QStringLiteral("/log"), QStringLiteral("session_id=") + id,
              request, std::nullopt);
    return send<NodeSessionLog>(request, cancel);
}

void NodeInboxAPI::deleteSession(const QString& id, const CancelToken* cancel)
{
    const NodeRequest request = makeRequest(m_baseURLString + QStringLiteral("/v1/mac-inbox/sessions/") + id,
                                            QStringLiteral("DELETE"), 30, true);
    emitDebug(QStringLiteral("DELETE /sessions/") + id, QStringLiteral("session_id=") + id, request, std::nullopt);
    const Exchange exchange = perform(request, cancel);
    // A 404 means the session is already gone, which is the wanted outcome, so deleting twice
    // succeeds. The body of a successful answer is ignored.
    if (exchange.status >= 400 && exchange.status != 404) {
        const ErrorFields fields = errorFields(exchange.body);
        throw NodeInboxError::http(exchange.status,
                                   fields.message.value_or(fields.error.value_or(QStringLiteral("删除会话失败"))));
    }
}

void NodeInboxAPI::uploadCover(const QString& contentHash, const QByteArray& data, const QString& fileName,
                               const CancelToken* cancel)
{
    // The hash is lowered first, so the path is the same however the caller wrote its hex digits.
    const QString hash = contentHash.toLower();
    NodeRequest request = makeRequest(m_baseURLString + QStringLiteral("/v1/mac-inbox/materials/") + hash
                                          + QStringLiteral("/cover"),
                                      QStringLiteral("PUT"), 120, true);
    request.headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream")});
    request.headers.append({QStringLiteral("X-Cover-File-Name"), fileName});
    request.body = data;
    // Only the first 12 or 16 characters of the hash go into the report's label and parameters.
    // The file name is listed twice for masking because it occurs in two places, the header and
    // the file parameter.
    emitDebug(QStringLiteral("PUT /materials/") + hash.left(12) + QStringLiteral("…/cover"),
              ApiCurlReplay::paramsLine({
                  {QStringLiteral("hash"), hash.left(16) + QStringLiteral("…")},
                  {QStringLiteral("file"), fileName},
                  {QStringLiteral("bytes"), QString::number(data.size())},
              }),
              request, data.size(),
              {{QStringLiteral("X-Cover-File-Name"), fileName, WrittenName::Kind::file},
               {QStringLiteral("file"), fileName, WrittenName::Kind::file}});
    const Exchange exchange = perform(request, cancel);
    // As with chunks, 429 is singled out before the general test so callers can tell a busy node
    // from a refusal.
    if (exchange.status == 429)
        throw NodeInboxError::tooManyRequests();
    if (exchange.status >= 400) {
        const ErrorFields fields = errorFields(exchange.body);
        throw NodeInboxError::http(exchange.status,
                                   fields.message.value_or(fields.error.value_or(QStringLiteral("封面上传失败"))));
    }
}

} // namespace quillmer
