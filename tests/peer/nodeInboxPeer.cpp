/*
 * Plays the receiving node of a file upload: sessions live in memory, while chunks, finished files
 * and covers live in directories under one storage path. A client creates a session, puts its
 * chunks (or drops one file in a staging directory), then asks for completion, which checks the
 * whole file against its SHA-256 and files it under that hash. After that the session walks
 * through a list of made-up processing stages, moved on by whoever reads it or opens its event
 * stream. The route handlers and the setters used by tests share one state object behind a single
 * mutex, so settings can change while requests are being served.
 */
#include "peer/nodeInboxPeer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QTcpServer>
#include <QUuid>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillmer::peer {

namespace {

// One upload, from its creation until it is deleted. The state and stage strings go to the client
// as they are, and they also steer the handlers, so changing a value here means changing the
// comparisons below.
struct Session {
    QString id;
    QString contentHash;
    QString fileName;
    QString transport;
    qint64 size = 0;
    qint64 chunkSize = 0;
    qint64 chunkCount = 0;
    // A set, so a chunk sent twice counts once and chunks may arrive in any order.
    QSet<qint64> received;
    qint64 receivedBytes = 0;
    QString state = QStringLiteral("uploading");
    QString stage = QStringLiteral("receiving");
    // -1 until the whole file has been verified, then the position in State::stages. A session
    // whose file was already present, or whose check failed, keeps -1 even though it is final, so
    // the state has to be looked at too.
    int stageIndex = -1;
    QString error;
    QString message;
    QJsonArray events;
    QJsonObject meta;
};

// `error` is the fixed code a client can branch on, `message` the text for people; the HTTP status
// is chosen by the caller.
PeerReply failure(int status, const QString& error, const QString& message)
{
    return PeerReply::json(
        status,
        {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}, {QStringLiteral("message"), message}});
}

QJsonObject event(const QString& stage, const QString& code, const QString& message)
{
    return {{QStringLiteral("ts"), QDateTime::currentSecsSinceEpoch()},
            {QStringLiteral("stage"), stage},
            {QStringLiteral("code"), code},
            {QStringLiteral("message"), message}};
}

} // namespace

// Held by shared_ptr from both the NodeInboxPeer and each route handler, so a handler still
// registered after the peer object is gone keeps valid state. The server is a plain pointer and
// has to outlive every request that uses it.
struct NodeInboxPeer::State {
    PeerServer* server;
    QDir storage;
    mutable QMutex mutex;
    QString expectedTicket;
    // Unset means the default http2 offer; a list that was set is announced as it is, even an
    // empty one.
    std::optional<QJsonArray> transports;
    bool announceFingerprint = true;
    QStringList stages{QStringLiteral("hash_verified"), QStringLiteral("transcoding"), QStringLiteral("publishing")};
    std::chrono::milliseconds eventInterval{50};
    bool silentEventStream = false;
    // One entry per event stream ever requested. An entry expires when the last holder of that
    // stream's token lets go, and expired entries stay in the vector but are not counted.
    std::vector<std::weak_ptr<const void>> eventStreams;
    // Chunk indexes, not tied to a session: the first otherwise valid upload of such an index, in
    // whichever session, uses the entry up.
    QSet<qint64> loseOnce;
    QHash<QString, Session> sessions;
    QHash<QString, QString> coverNames;
    QString sftpStaging;

    // Both conditions are needed: with no staging directory set, a session that names sftp is
    // treated as a chunked one.
    bool staged(const Session& s) const { return s.transport == u"sftp" && !sftpStaging.isEmpty(); }
    QString stagedPath(const Session& s) const { return sftpStaging + u'/' + s.id + QStringLiteral(".part"); }

    // Files are named by lower-case hash, so the same content maps to one file however the caller
    // spells the hash.
    QString filePath(const QString& hash) const { return storage.filePath(QStringLiteral("files/") + hash.toLower()); }
    QString chunkPath(const QString& id, qint64 index) const
    {
        return storage.filePath(QStringLiteral("chunks/%1/%2").arg(id).arg(index));
    }

    bool authorized(const PeerRequest& r) const
    {
        // An empty expected ticket turns the check off and every request passes.
        return expectedTicket.isEmpty() || r.bearerToken() == expectedTicket.toUtf8();
    }

    // A handler that runs `handle` under the lock once the request's ticket checks out.
    static PeerServer::Handler ticketRoute(std::shared_ptr<State> st, PeerServer::Handler handle)
    {
        return [st, handle](const PeerRequest& r) {
            // The lock is held until the reply is built. QMutex is not recursive by default, so
            // nothing called from `handle` may lock it again, which is why the methods of State
            // take no lock themselves.
            QMutexLocker lock(&st->mutex);
            if (!st->authorized(r))
                return failure(401, QStringLiteral("unauthorized"), QStringLiteral("票据无效"));
            return handle(r);
        };
    }

    // The same for a route on the session named by {id}: an unknown session gets 404.
    static PeerServer::Handler sessionRoute(std::shared_ptr<State> st,
                                            std::function<PeerReply(const PeerRequest&, Session&)> handle)
    {
        return ticketRoute(st, [st, handle](const PeerRequest& r) {
            auto it = st->sessions.find(r.params.value(QStringLiteral("id")));
            if (it == st->sessions.end())
                return failure(404, QStringLiteral("session_not_found"), QStringLiteral("会话不存在"));
            // The reference points into the hash table and holds only while no session is inserted
            // or removed; the lock keeps other threads out, and the handler itself must not do
            // either.
            return handle(r, *it);
        });
    }

    QJsonArray missing(const Session& s) const
    {
        // In ascending order. With three chunks of which 0 and 2 have arrived, the result is [1];
        // with a chunk count of 0, as for staged or already present files, it is empty.
        QJsonArray out;
        for (qint64 i = 0; i < s.chunkCount; ++i) {
            if (!s.received.contains(i))
                out.append(i);
        }
        return out;
    }

    QJsonObject snapshot(const Session& s) const
    {
        QJsonArray received;
        for (qint64 i = 0; i < s.chunkCount; ++i) {
            if (s.received.contains(i))
                received.append(i);
        }
        QJsonObject o{
            {QStringLiteral("ok"), true},
            {QStringLiteral("session_id"), s.id},
            {QStringLiteral("state"), s.state},
            {QStringLiteral("stage"), s.stage},
            {QStringLiteral("chunk_size"), s.chunkSize},
            {QStringLiteral("chunk_count"), s.chunkCount},
            {QStringLiteral("received_chunks"), received},
            {QStringLiteral("missing_chunks"), missing(s)},
            {QStringLiteral("received_bytes"), s.receivedBytes},
            {QStringLiteral("size_bytes"), s.size},
            {QStringLiteral("parallel_granted"), 4},
            {QStringLiteral("transport"),
             QJsonObject{
                 {QStringLiteral("name"), s.transport},
                 {QStringLiteral("endpoint"), server->baseUrl()},
                 {QStringLiteral("chunk_path"),
                  QString(QStringLiteral("/v1/mac-inbox/sessions/") + s.id + QStringLiteral("/chunks/{index}"))}}},
            {QStringLiteral("material_id"), s.contentHash.left(16)},
            {QStringLiteral("incoming_path"), QString(QStringLiteral("incoming/") + s.fileName)},
            {QStringLiteral("events"), s.events},
            {QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        };
        if (staged(s)) {
            // value() returns a copy of the nested object, so the extended copy has to be inserted
            // again to take effect.
            QJsonObject transport = o.value(u"transport").toObject();
            transport.insert(QStringLiteral("remote_path"), stagedPath(s));
            o.insert(QStringLiteral("transport"), transport);
        }
        if (!s.error.isEmpty())
            o.insert(QStringLiteral("error"), s.error);
        if (!s.message.isEmpty())
            o.insert(QStringLiteral("message"), s.message);
        return o;
    }

    // One step along the stages after completion; false once the session is final.
    bool advance(Session& s)
    {
        // A session still uploading has a stage index of -1 and does not move, so polling it
        // changes nothing.
        if (s.state == u"complete" || s.state == u"failed" || s.stageIndex < 0)
            return false;
        // With the default three stages, verification leaves the index at 0 (hash_verified); the
        // next calls give 1 (transcoding), 2 (publishing), then complete, and the call after that
        // returns false. With an empty list the first call completes the session.
        if (s.stageIndex + 1 < stages.size()) {
            ++s.stageIndex;
            s.state = QStringLiteral("finalizing");
            s.stage = stages[s.stageIndex];
            s.events.append(event(s.stage, s.stage, QStringLiteral("进入阶段 ") + s.stage));
        } else {
            s.state = QStringLiteral("complete");
            s.stage = QStringLiteral("done");
            s.events.append(event(s.stage, QStringLiteral("complete"), QStringLiteral("入库完成")));
        }
        return true;
    }
    // The whole file checked out: the session enters its first stage.
    PeerReply verified(Session& s)
    {
        s.state = QStringLiteral("verifying");
        s.stageIndex = 0;
        // The fallback name is used when the stage list is empty.
        s.stage = stages.value(0, QStringLiteral("verify"));
        s.events.append(event(s.stage, QStringLiteral("hash_verified"), QStringLiteral("整文件校验通过")));
        return PeerReply::json(200, snapshot(s));
    }

    // The whole file did not match its content hash: the session fails with `message`.
    PeerReply failedCheck(Session& s, const QString& message)
    {
        // The request itself still gets status 200: a client learns of the mismatch from the state
        // and error fields, not from the HTTP status.
        s.state = QStringLiteral("failed");
        s.stage = QStringLiteral("verify");
        s.error = QStringLiteral("hash_mismatch");
        s.message = message;
        s.events.append(event(s.stage, s.error, s.message));
        return PeerReply::json(200, snapshot(s));
    }

    // The routes. Every one runs under the lock; all but the capabilities read once the ticket
    // checks out, and those on a session once the session is found.

    PeerReply capabilities(const PeerRequest&)
    {
        QJsonObject o{
            {QStringLiteral("ok"), true},
            {QStringLiteral("protocol_version"), 1},
            {QStringLiteral("node_id"), QStringLiteral("testpeer-node")},
            {QStringLiteral("server_version"), QStringLiteral("testpeer")},
            {QStringLiteral("transports"),
             transports.value_or(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                        {QStringLiteral("priority"), 1},
                                                        {QStringLiteral("endpoint"), server->baseUrl()},
                                                        {QStringLiteral("max_parallel"), 4}}})},
            {QStringLiteral("limits"),
             QJsonObject{{QStringLiteral("min_chunk_bytes"), 1024},
                         {QStringLiteral("max_chunk_bytes"), 64 * 1024 * 1024},
                         {QStringLiteral("max_parallel"), 8},
                         {QStringLiteral("session_ttl_sec"), 86400}}},
        };
        // The field is left out altogether, not sent empty, when the announcement is switched off.
        if (announceFingerprint)
            o.insert(QStringLiteral("tls_fingerprint_sha256"), server->identity().sha256Fingerprint());
        return PeerReply::json(200, o);
    }

    PeerReply createSession(const PeerRequest& r)
    {
        // A body that is not a JSON object gives an empty object here, whose missing hash then
        // fails the length check below, so malformed JSON ends in the same 400.
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString hash = body.value(u"content_hash").toString().toLower();
        // A missing or non-integer size becomes -1 and is turned down. Size 0 is allowed and leads
        // to a session with no chunks.
        const qint64 size = body.value(u"size_bytes").toInteger(-1);
        if (hash.size() != 64 || size < 0 || body.value(u"file_name").toString().isEmpty())
            return failure(400, QStringLiteral("bad_request"),
                           QStringLiteral("content_hash、size_bytes 或 file_name 无效"));
        Session s;
        s.id = QUuid::createUuid().toString(QUuid::Id128);
        s.contentHash = hash;
        s.fileName = body.value(u"file_name").toString();
        s.transport = body.value(u"transport").toString(QStringLiteral("http2"));
        s.size = size;
        s.chunkSize = body.value(u"chunk_size").toInteger(8 * 1024 * 1024);
        // Has to come before the chunk count, which divides by this value. The count rounds up: 20
        // MiB in chunks of 8 MiB gives 3, the last one being 4 MiB.
        if (s.chunkSize <= 0)
            return failure(400, QStringLiteral("bad_chunk_size"), QStringLiteral("chunk_size 无效"));
        // A staged upload arrives as one file over ssh, not as chunks.
        s.chunkCount = staged(s) ? 0 : (size + s.chunkSize - 1) / s.chunkSize;
        s.meta = body.value(u"meta").toObject();
        // The session is born complete with nothing to send, and is stored so that later reads by
        // its id work. `result` appears in this reply only, since snapshot() does not know it.
        // `force` skips this shortcut and the resuming below.
        if (QFile::exists(filePath(hash)) && !body.value(u"force").toBool()) {
            s.state = QStringLiteral("complete");
            s.stage = QStringLiteral("done");
            s.received.clear();
            s.chunkCount = 0;
            s.events.append(event(s.stage, QStringLiteral("already_present"), QStringLiteral("节点已有相同文件")));
            QJsonObject o = snapshot(s);
            o.insert(QStringLiteral("result"), QStringLiteral("already_present"));
            sessions.insert(s.id, s);
            return PeerReply::json(200, o);
        }
        // An open session for the same content over the same transport resumes: the client sends
        // only what is missing (a chunked retry after a failed rsync copy starts afresh).
        if (!body.value(u"force").toBool()) {
            // Size and chunk size must match as well, because the chunks already stored are cut at
            // those offsets. On a match the reply carries the older session's id, and the new one
            // built above is dropped unstored. as_const keeps the loop from detaching the
            // container.
            for (const Session& open : std::as_const(sessions)) {
                if (open.contentHash == hash && open.stageIndex < 0 && open.state == u"uploading" && open.size == size
                    && open.chunkSize == s.chunkSize && open.transport == s.transport)
                    return PeerReply::json(200, snapshot(open));
            }
        }
        s.events.append(event(s.stage, QStringLiteral("session_created"), QStringLiteral("会话已创建")));
        // QFile does not create directories, so this one must exist before the first chunk is
        // written.
        storage.mkpath(QStringLiteral("chunks/") + s.id);
        sessions.insert(s.id, s);
        return PeerReply::json(200, snapshot(s));
    }

    // `bodyHash` is the body's SHA-256, taken before the lock when the request claims one.
    PeerReply putChunk(const PeerRequest& r, Session& s, const std::optional<QString>& bodyHash)
    {
        // toLongLong gives 0 for text that is no number, so without the flag "abc" would pass as
        // chunk 0.
        bool numeric = false;
        const qint64 index = r.params.value(QStringLiteral("index")).toLongLong(&numeric);
        if (!numeric || index < 0 || index >= s.chunkCount)
            return failure(400, QStringLiteral("bad_index"), QStringLiteral("分片序号越界"));
        // Every chunk is full except perhaps the last. For 20 MiB in chunks of 8 MiB, index 2
        // gives min(8, 20 - 16) = 4 MiB. The range check above keeps the result positive.
        const qint64 expected = std::min(s.chunkSize, s.size - index * s.chunkSize);
        if (r.body.size() != expected)
            return failure(400, QStringLiteral("bad_chunk_length"), QStringLiteral("分片长度不符"));
        const auto claimed = r.header("x-chunk-sha256");
        // The claimed hash is lowered first because sha256Hex gives lower-case digits. A request
        // without the header is accepted on its length alone.
        if (claimed && QString::fromLatin1(*claimed).toLower() != bodyHash)
            return failure(400, QStringLiteral("chunk_hash_mismatch"), QStringLiteral("分片校验失败"));
        // remove() is true only if the index was in the set, and takes it out, so the next upload
        // of that chunk is kept.
        if (loseOnce.remove(index)) {
            // Acknowledged, but not kept: the node will list it as missing again.
        } else {
            QFile file(chunkPath(s.id, index));
            if (!file.open(QIODevice::WriteOnly) || file.write(r.body) != r.body.size())
                return failure(500, QStringLiteral("storage"), QStringLiteral("分片写入失败"));
            // A repeated chunk overwrites its file but must not be added to the byte count again.
            if (!s.received.contains(index)) {
                s.received.insert(index);
                s.receivedBytes += r.body.size();
            }
        }
        return PeerReply::json(200,
                               {{QStringLiteral("ok"), true},
                                {QStringLiteral("index"), index},
                                {QStringLiteral("received_bytes"), s.receivedBytes},
                                {QStringLiteral("received_chunks"), qint64(s.received.size())},
                                {QStringLiteral("chunk_count"), s.chunkCount}});
    }

    PeerReply readSession(const PeerRequest&, Session& s)
    {
        // Reading drives the simulation: each poll moves a verified session one stage on, so the
        // first read after completion already shows the second stage.
        advance(s);
        return PeerReply::json(200, snapshot(s));
    }

    // Unlike readSession, this leaves the stage where it is, so the log can be looked at without
    // disturbing the progress.
    PeerReply sessionLog(const PeerRequest&, Session& s)
    {
        return PeerReply::json(200,
                               {{QStringLiteral("ok"), true},
                                {QStringLiteral("session_id"), s.id},
                                {QStringLiteral("transport"), s.transport},
                                {QStringLiteral("state"), s.state},
                                {QStringLiteral("stage"), s.stage},
                                {QStringLiteral("events"), s.events}});
    }

    PeerReply eventStream(const PeerRequest&, Session& s)
    {
        PeerReply reply;
        // The head is written out by hand, with no content length: the end of the connection marks
        // the end of the stream. The line starting with a colon is a comment in the event stream
        // format and is ignored by clients.
        reply.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                               "Connection: close\r\n\r\n: stream of ")
            + s.id.toUtf8() + "\n\n";
        // Takes its snapshot when called, so it has to run after each advance() and not once at
        // the end.
        const auto data = [&](const Session& at) -> QByteArray {
            return "data: " + QJsonDocument(snapshot(at)).toJson(QJsonDocument::Compact) + "\n\n";
        };
        // A token whose only purpose is its lifetime: the reply holds it, State keeps just a weak
        // pointer, and openEventStreams() counts those still alive.
        const auto held = std::make_shared<int>(0);
        reply.inFlight = held;
        eventStreams.push_back(held);
        // Silent streams send comments only, and the session is not advanced.
        if (silentEventStream) {
            for (int i = 0; i < 600; ++i)
                reply.trickle.append({std::chrono::milliseconds(100), ": keep-alive\n\n"});
            return reply;
        }
        reply.trickle.append({std::chrono::milliseconds(0), "event: progress\n" + data(s)});
        // The session runs through all its stages right here, while the request is handled; the
        // intervals only spread out the delivery. A read made while the stream is still trickling
        // therefore already sees the final state. After verification with the default stages this
        // adds two progress events and one done event; a session still uploading gets just the
        // first piece.
        while (advance(s)) {
            const bool last = s.state == u"complete" || s.state == u"failed";
            reply.trickle.append({eventInterval, QByteArray(last ? "event: done\n" : "event: progress\n") + data(s)});
        }
        return reply;
    }

    PeerReply complete(const PeerRequest&, Session& s)
    {
        // Asking again after success repeats the current snapshot, neither checking the file again
        // nor moving the stage.
        if (s.stageIndex >= 0 || s.state == u"complete")
            return PeerReply::json(200, snapshot(s));
        if (staged(s)) {
            QFile staged(stagedPath(s));
            const QByteArray bytes = staged.open(QIODevice::ReadOnly) ? staged.readAll() : QByteArray();
            staged.close();
            // The existence test is needed for empty files: a missing file also reads as zero
            // bytes and would match a session of size 0.
            if (!staged.exists() || bytes.size() != s.size || sha256Hex(bytes) != s.contentHash) {
                return failedCheck(s, QStringLiteral("暂存文件校验失败"));
            }
            // QFile::rename refuses to replace an existing file, so an old copy, possible with
            // `force`, has to go first.
            QFile::remove(filePath(s.contentHash));
            QFile::rename(staged.fileName(), filePath(s.contentHash));
            // No chunks were counted on this path, so the byte count is set in one go.
            s.receivedBytes = s.size;
            return verified(s);
        }
        const QJsonArray absent = missing(s);
        // The session is left unchanged, so the client can send the listed chunks and ask for
        // completion again.
        if (!absent.isEmpty()) {
            return PeerReply::json(409,
                                   {{QStringLiteral("ok"), false},
                                    {QStringLiteral("error"), QStringLiteral("missing_chunks")},
                                    {QStringLiteral("message"), QStringLiteral("存在缺失分片")},
                                    {QStringLiteral("missing_chunks"), absent}});
        }
        // Reassemble in order, hashing on the way, then check the whole file.
        const QString target = filePath(s.contentHash);
        // Written under another name first, because createSession takes a file under the final
        // name as proof that the content is present.
        QFile out(target + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly))
            return failure(500, QStringLiteral("storage"), QStringLiteral("无法写入文件"));
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
        // One chunk is in memory at a time. A chunk file that cannot be read adds no bytes, which
        // shows up as a mismatch in the final hash.
        for (qint64 i = 0; i < s.chunkCount; ++i) {
            QFile chunk(chunkPath(s.id, i));
            chunk.open(QIODevice::ReadOnly);
            const QByteArray bytes = chunk.readAll();
            EVP_DigestUpdate(md, bytes.constData(), size_t(bytes.size()));
            out.write(bytes);
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md, digest, &length);
        EVP_MD_CTX_free(md);
        // Closing flushes what is still buffered, so it must come before the rename.
        out.close();
        // The chunks go whether or not the hash turns out to match.
        QDir(storage.filePath(QStringLiteral("chunks/") + s.id)).removeRecursively();
        const QString whole = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
        if (whole != s.contentHash) {
            QFile::remove(out.fileName());
            return failedCheck(s, QStringLiteral("整文件校验失败"));
        }
        QFile::remove(target);
        QFile::rename(out.fileName(), target);
        return verified(s);
    }

    PeerReply deleteSession(const PeerRequest& r)
    {
        const QString id = r.params.value(QStringLiteral("id"));
        // Removing the entry first means the directory below is deleted only for an id that
        // createSession made up itself. The finished file, if there is one, stays in storage.
        if (!sessions.remove(id))
            return failure(404, QStringLiteral("session_not_found"), QStringLiteral("会话不存在"));
        QDir(storage.filePath(QStringLiteral("chunks/") + id)).removeRecursively();
        return PeerReply::json(200, {{QStringLiteral("ok"), true}});
    }

    PeerReply putCover(const PeerRequest& r)
    {
        const QString hash = r.params.value(QStringLiteral("hash"));
        // Upper case is turned down rather than converted, since cover() looks the file and its
        // name up in lower case.
        if (hash.size() != 64 || hash != hash.toLower())
            return failure(400, QStringLiteral("bad_hash"), QStringLiteral("内容哈希无效"));
        if (r.body.isEmpty())
            return failure(400, QStringLiteral("empty_cover"), QStringLiteral("封面为空"));
        QFile file(storage.filePath(QStringLiteral("covers/") + hash));
        if (!file.open(QIODevice::WriteOnly) || file.write(r.body) != r.body.size())
            return failure(500, QStringLiteral("storage"), QStringLiteral("封面写入失败"));
        // Without the header the cover is stored with an empty name.
        coverNames.insert(hash, QString::fromUtf8(r.header("x-cover-file-name").value_or(QByteArray())));
        return PeerReply::json(200, {{QStringLiteral("ok"), true}});
    }
};

// Always 64 lower-case hex digits, the form in which content hashes are stored and compared here.
QString NodeInboxPeer::sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

// Finds a free port whose successor is free too, then gives the first to HTTPS and the second to
// plain HTTP, and returns the first. Up to 50 candidates are tried before it throws.
quint16 NodeInboxPeer::listenWithPlainBeside(PeerServer& server)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = probe.serverPort();
        QTcpServer next;
        // 65535 has no successor, and adding one would wrap to 0 in 16 bits.
        if (port == 65535 || !next.listen(QHostAddress::LocalHost, port + 1))
            continue;
        // The probes must let go of the ports before the server can bind them. Another process may
        // take one in between, which is what the retry is for.
        probe.close();
        next.close();
        try {
            server.listen(port);
            server.listenPlain(port + 1);
            return port;
        } catch (const std::exception&) {
            // A nonzero port means HTTPS is already listening and only the plain port failed;
            // trying again would start the server a second time, so the error goes to the caller.
            if (server.port() != 0)
                throw;
        }
    }
    throw std::runtime_error("no two free ports side by side");
}

NodeInboxPeer::NodeInboxPeer(PeerServer& server, const QString& storageDir)
    : m_state(std::make_shared<State>())
{
    m_state->server = &server;
    m_state->storage = QDir(storageDir);
    m_state->storage.mkpath(QStringLiteral("files"));
    m_state->storage.mkpath(QStringLiteral("covers"));
    m_state->storage.mkpath(QStringLiteral("chunks"));
    const std::shared_ptr<State> st = m_state;
    // The three wrappers turn a State method into a handler: `open` only locks, `ticket` also
    // checks the ticket, and `session` looks the session up as well. Each captures the shared
    // pointer, not `this`.
    const auto open = [st](PeerReply (State::*handle)(const PeerRequest&)) -> PeerServer::Handler {
        return [st, handle](const PeerRequest& r) {
            QMutexLocker lock(&st->mutex);
            return (st.get()->*handle)(r);
        };
    };
    const auto ticket = [st](PeerReply (State::*handle)(const PeerRequest&)) {
        return State::ticketRoute(st, [st, handle](const PeerRequest& r) { return (st.get()->*handle)(r); });
    };
    const auto session = [st](PeerReply (State::*handle)(const PeerRequest&, Session&)) {
        return State::sessionRoute(
            st, [st, handle](const PeerRequest& r, Session& s) { return (st.get()->*handle)(r, s); });
    };

    server.route("GET", u"/v1/mac-inbox/capabilities"_s, open(&State::capabilities));
    server.route("POST", u"/v1/mac-inbox/sessions"_s, ticket(&State::createSession));
    // A chunk's body is hashed before the state's lock is taken, so chunks sent in parallel are
    // checked in parallel, as a node does; only the bookkeeping and the write hold the lock.
    server.route("PUT", u"/v1/mac-inbox/sessions/{id}/chunks/{index}"_s, [st](const PeerRequest& r) {
        const std::optional<QString> bodyHash = r.header("x-chunk-sha256") ? std::optional<QString>(sha256Hex(r.body))
                                                                           : std::nullopt;
        // The handler is built anew for each request so that it can carry this body's hash.
        // Capturing by reference works because it is called at once, within the same statement.
        return State::sessionRoute(
            st, [&](const PeerRequest& request, Session& s) { return st->putChunk(request, s, bodyHash); })(r);
    });
    server.route("GET", u"/v1/mac-inbox/sessions/{id}"_s, session(&State::readSession));
    server.route("GET", u"/v1/mac-inbox/sessions/{id}/log"_s, session(&State::sessionLog));
    server.route("GET", u"/v1/mac-inbox/sessions/{id}/events"_s, session(&State::eventStream));
    server.route("POST", u"/v1/mac-inbox/sessions/{id}/complete"_s, session(&State::complete));
    server.route("DELETE", u"/v1/mac-inbox/sessions/{id}"_s, ticket(&State::deleteSession));
    server.route("PUT", u"/v1/mac-inbox/materials/{hash}/cover"_s, ticket(&State::putCover));
}

void NodeInboxPeer::setExpectedTicket(const QString& ticket)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->expectedTicket = ticket;
}

void NodeInboxPeer::setTransports(const QJsonArray& transports)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->transports = transports;
}

void NodeInboxPeer::setAnnounceFingerprint(bool announce)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->announceFingerprint = announce;
}

// Applies to sessions already under way too, as they keep only an index: if the new list is
// shorter than their position, their next step completes them.
void NodeInboxPeer::setStages(const QStringList& stages)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->stages = stages;
}

void NodeInboxPeer::setEventInterval(std::chrono::milliseconds interval)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->eventInterval = interval;
}

void NodeInboxPeer::setEventStreamSilent(bool silent)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->silentEventStream = silent;
}

int NodeInboxPeer::openEventStreams() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(std::count_if(m_state->eventStreams.begin(), m_state->eventStreams.end(),
                             [](const std::weak_ptr<const void>& stream) { return !stream.expired(); }));
}

void NodeInboxPeer::setSftpStaging(const QString& dir)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->sftpStaging = dir;
}

void NodeInboxPeer::loseChunkOnce(qint64 index)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->loseOnce.insert(index);
}

// Puts a file in place as if it had been uploaded earlier, so a session created for this content
// is answered with already_present unless it is forced.
void NodeInboxPeer::holdFile(const QByteArray& contents)
{
    QMutexLocker lock(&m_state->mutex);
    QFile file(m_state->filePath(sha256Hex(contents)));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot store a held file");
}

QString NodeInboxPeer::storedFilePath(const QString& contentHash) const
{
    // Needs no lock: the storage directory is set in the constructor and not changed afterwards.
    // The path is returned whether or not the file exists.
    return m_state->filePath(contentHash);
}

std::optional<std::pair<QByteArray, QString>> NodeInboxPeer::cover(const QString& contentHash) const
{
    // putCover writes the image and its name under the same lock, so the pair returned here
    // belongs together.
    QMutexLocker lock(&m_state->mutex);
    QFile file(m_state->storage.filePath(QStringLiteral("covers/") + contentHash.toLower()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return std::pair{file.readAll(), m_state->coverNames.value(contentHash.toLower())};
}

QStringList NodeInboxPeer::sessionIds() const
{
    QMutexLocker lock(&m_state->mutex);
    // In no particular order, as QHash has none; sessions that were complete from the start are
    // included.
    return m_state->sessions.keys();
}

} // namespace quillmer::peer
