// The chunked upload of one file: session, instant upload, passes of chunks, hand-over to
// completion.
#include "upload/parallelUploadEngine.h"

#include "api/apiCurlReplay.h"
#include "api/httpRequest.h"
#include "base/cancelToken.h"
#include "base/text.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "node/inboxSession.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "upload/cancellationToken.h"
#include "upload/chunkJob.h"
#include "upload/chunkPass.h"
#include "upload/engineHost.h"
#include "upload/poolTask.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace quillmer {

namespace {

// Uploads one task's file to a storage node in chunks. uploadChunked opens a session on the pool,
// ends at once when the node already holds the content, and otherwise runs passes of chunk jobs
// until the node's snapshot lists nothing as missing, then awaits finalize. The helpers before it
// work out the session's category and metadata and a log entry from which a chunk request can be
// replayed. The node's list of missing chunks, not a local tally, decides what a pass sends. Host
// and task are looked up again after waits, because either may have gone meanwhile.
constexpr qint64 kDefaultChunkSize = 8 * 1024 * 1024;
// Serves twice: as the parallelism asked for when the transport names none, and as the ceiling on
// the transport's own figure when the session grants none.
constexpr qint64 kDefaultParallel = 4;
// Passes count from 0, so at most four run: the first send and three rounds for chunks still
// missing.
constexpr int kLastPass = 3;

// Ascending order makes first() the lowest missing index. An absent list and an empty one both
// come back empty, so uploadChunked tests for absence itself when the session opens, where absence
// means that every chunk must be sent.
QList<qint64> sortedMissing(const InboxSession& session)
{
    QList<qint64> missing = session.missing_chunks ? session.missing_chunks->values : QList<qint64>();
    std::sort(missing.begin(), missing.end());
    return missing;
}

// The replayable form of the first chunk request of an upload, for the task log; none when the
// endpoint and path do not make a URL.
std::optional<TaskLogEntry> chunkRequestTemplate(const QString& endpoint, const std::optional<QString>& chunkPath,
                                                 const QString& sessionId, qint64 index, qint64 chunkSize,
                                                 qint64 sizeBytes, const QString& ticket)
{
    // The last chunk is usually short: for 20 MiB in 8 MiB chunks, index 2 gives min(20 - 16, 8) =
    // 4 MiB. An index past the end gives 0, not a negative size.
    const qint64 bodyBytes = std::min(std::max<qint64>(sizeBytes - index * chunkSize, 0), chunkSize);
    QString base = endpoint;
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    // The path brings its own leading slash, so one left on the base would double it in the URL.
    while (base.endsWith(u'/'))
        base.chop(1);
    QString path = chunkPath.value_or(QStringLiteral("/v1/mac-inbox/sessions/") + sessionId + QStringLiteral("/chunks/{index}"));
    path.replace(QStringLiteral("{index}"), QString::number(index));
    const QUrl url(base + path);
    // The scheme needs its own test: with an empty endpoint the text is just a path, which QUrl
    // accepts as a valid relative URL.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;

    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + ticket);
    request.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    // No chunk has been read yet, so there is no hash to show; the same placeholder stands in the
    // params below.
    request.setHeader(QStringLiteral("X-Chunk-Sha256"), QStringLiteral("<chunk-sha256>"));

    TaskLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.source = TaskLogSource::client;
    entry.stage = QStringLiteral("http");
    entry.code = QStringLiteral("http_call");
    entry.message = QStringLiteral("PUT chunk/") + QString::number(index) + QStringLiteral("（模板·可复制重现）")
        + QStringLiteral(" · ") + QStringLiteral("后续分片同形，改 index / @chunk.bin");
    entry.params = ApiCurlReplay::paramsLine({{QStringLiteral("session_id"), sessionId},
                                              {QStringLiteral("index"), QString::number(index)},
                                              {QStringLiteral("body_bytes"), QString::number(bodyBytes)},
                                              {QStringLiteral("sha256"), QStringLiteral("<chunk-sha256>")},
                                              {QStringLiteral("endpoint"), base}});
    entry.curl = ApiCurlReplay::command(request, bodyBytes, ApiCurlReplay::defaultRedactKeys());
    return entry;
}

} // namespace

// Describes where the file sits in its sync folder. Keys without a value are left out rather than
// sent empty, and a task without a folder gives an empty map.
QMap<QString, QString> ParallelUploadEngine::dramaUploadMeta(const SyncTask& task, const SyncFolder* folder)
{
    QMap<QString, QString> meta;
    if (!folder)
        return meta;
    QString relative = task.localPath;
    // With folder "/a/Show" and file "/a/Show/s1/e1.mp4" this leaves "/s1/e1.mp4", and the loop
    // below makes it "s1/e1.mp4". A path that does not start with the folder's keeps all its
    // directories and loses only the leading slashes.
    if (relative.startsWith(folder->pathDisplay))
        relative = relative.mid(folder->pathDisplay.size());
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    if (!relative.isEmpty())
        meta.insert(QStringLiteral("relative_path"), relative);
    const QString folderName = QFileInfo(folder->pathDisplay).fileName();
    if (!folderName.isEmpty())
        meta.insert(QStringLiteral("sync_folder_name"), folderName);
    if (folder->isDramaSeries) {
        meta.insert(QStringLiteral("drama"), QStringLiteral("1"));
        meta.insert(QStringLiteral("series_title"), folder->resolvedDramaSeriesTitle());
    }
    return meta;
}

// The category asked for by the ticket wins and is passed on as it is; the effective profile's
// category comes next, trimmed. With neither, the session is created without one.
std::optional<QString> ParallelUploadEngine::sessionCategory(EngineHost* h, const SyncFolder* folder) const
{
    if (m_ticketInfo && m_ticketInfo->requestedCategory)
        return m_ticketInfo->requestedCategory;
    if (const std::optional<SyncProfile> profile = h->effectiveProfile(folder); profile && profile->upload.category)
        return text::trimmed(*profile->upload.category);
    return std::nullopt;
}

// Adds the cover flag to the folder's metadata only when a cover path is set and the cover is to
// be included; otherwise the key is absent, not "0".
QMap<QString, QString> ParallelUploadEngine::sessionMeta(const SyncTask& task, const SyncFolder* folder)
{
    QMap<QString, QString> meta = dramaUploadMeta(task, folder);
    if (task.coverLocalPath && !task.coverLocalPath->isEmpty() && task.includeCover)
        meta.insert(QStringLiteral("expect_cover"), QStringLiteral("1"));
    return meta;
}

// Returns quietly when the engine, the host or the task has gone, or when the task is paused;
// failures leave as exceptions for the awaiting caller. It reads and updates host state directly,
// so it has to run on the engine's own thread, with only the node calls and chunk jobs on the
// pool.
QCoro::Task<> ParallelUploadEngine::uploadChunked(QUuid taskId, QString path, QString contentHash,
                                                  std::shared_ptr<NodeInboxAPI> api, NodeTransport transport,
                                                  bool force)
{
    QPointer<ParallelUploadEngine> self(this);
    // Lambdas below capture these locals, never the coroutine's parameters.
    const QUuid id = taskId;
    const std::shared_ptr<NodeInboxAPI> client = api;
    const QString hash = contentHash;
    const bool forced = force;
    EngineHost* h = host();
    const SyncTask* found = findTask(id);
    if (!h || !found)
        co_return;
    const SyncTask task = *found;
    // This pointer is used only before the first co_await. Later code works from the task copy, as
    // the host's lists may change during a wait.
    const SyncFolder* folder = findFolder(task.folderId);

    const std::optional<QString> category = sessionCategory(h, folder);
    const QMap<QString, QString> meta = sessionMeta(task, folder);

    const qint64 sizeBytes = task.sizeBytes;
    const int concurrency = std::max(h->effectiveMaxConcurrency(), 1);
    const qint64 requestedChunk = transport.chunk_size.value_or(kDefaultChunkSize);
    // Asks for no more than the host allows, and for at least one: a transport maximum of 8 with
    // concurrency 3 asks for 3.
    const qint64 requestedParallel = std::max<qint64>(std::min<qint64>(transport.max_parallel.value_or(kDefaultParallel), concurrency), 1);
    const QString fileName = task.fileName;
    const QString transportName = transport.name;
    // Captures by value, the shared client included, so the worker thread reads nothing owned by
    // the engine or the host and the client stays alive for the call.
    const auto create = [=] {
        return client->createSession(hash, sizeBytes, fileName, requestedChunk, transportName, requestedParallel,
                                     forced, category, meta);
    };
    const InboxSession session = co_await runOnPool(&m_pool, create);
    // `self` must be tested first: after a wait the engine may be destroyed, and host() is a
    // member call on it. `h` is fetched anew for the same reason.
    if (!self || !(h = host()))
        co_return;
    h->mergeServerEvents(taskId, session.events.value_or(QList<NodeSessionEvent>()));

    // The node has the content, so no chunk is sent and the task ends as skipped, with its
    // received bytes set to the full size. A forced upload must not end this way, so there the
    // same answer is an error.
    if (session.result == QStringLiteral("already_present")) {
        if (force)
            throw NodeInboxError::message(
                QStringLiteral("强制重传仍被秒传：节点未按 force 清理已有文件，请升级 inbox 或检查节点版本"));
        const std::optional<QString> sessionId = session.session_id;
        h->updateTask(taskId, [sizeBytes, sessionId, transportName](SyncTask& t) {
            t.status = SyncTaskStatus::skipped;
            t.receivedBytes = sizeBytes;
            t.sessionId = sessionId;
            t.transportName = transportName;
            t.serverStage.reset();
            t.force = false;
            t.speedBps = 0;
            t.error.reset();
        });
        h->appendLog(taskId, QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("秒传 · 节点已有同 hash 素材"));
        h->reportTaskMilestone(taskId, QStringLiteral("upload_skipped"), QStringLiteral("already_present"));
        co_return;
    }
    // The chunk, snapshot and completion calls all address the session by this id, so nothing can
    // follow without it.
    if (!session.session_id || session.session_id->isEmpty())
        throw NodeInboxError::message(session.message.value_or(QStringLiteral("会话创建失败：无 session_id")));
    const QString sessionId = *session.session_id;

    // The session's size overrules the one requested, since indices and offsets must match the
    // node's. The floor of 1 protects the division below.
    const qint64 chunkSize = std::max<qint64>(session.chunk_size.value_or(transport.chunk_size.value_or(kDefaultChunkSize)), 1);
    // Rounds up: 20 MiB in 8 MiB chunks gives 3. When the session gives neither a count nor a
    // missing list, an empty file gives 0 chunks and goes straight to finalize.
    const qint64 chunkCount = session.chunk_count.value_or((sizeBytes + chunkSize - 1) / chunkSize);
    const qint64 granted = session.parallel_granted.value_or(
        transport.max_parallel ? std::min<qint64>(*transport.max_parallel, kDefaultParallel) : kDefaultParallel);
    // A grant of 6 with concurrency 4 starts at 4; a grant of 0 still starts at 1, so the pass can
    // move.
    const int initialLimit = int(std::max<qint64>(std::min<qint64>(granted, concurrency), 1));
    const std::optional<QString> endpoint = session.transport && session.transport->endpoint
        ? session.transport->endpoint
        : std::optional<QString>(transport.endpoint);
    const std::optional<QString> chunkPath = session.transport ? session.transport->chunk_path : std::nullopt;
    QList<qint64> missing;
    // A list that is present but empty means that the node lacks nothing, so the passes are
    // skipped. A resumed session sends only its gaps.
    if (session.missing_chunks) {
        missing = sortedMissing(session);
    } else {
        for (qint64 i = 0; i < chunkCount; ++i)
            missing.append(i);
    }

    m_rateLimiter.setRate(h->effectiveSpeedLimitBps());
    const qint64 confirmedAtStart = std::max<qint64>(chunkCount - missing.size(), 0);
    // Without a byte count from the node, confirmed chunks are taken as full ones: 10 chunks with
    // 7 missing give 3 × 8 = 24 MiB. The cap matters when the short last chunk is among them: 3 of
    // 3 chunks would claim 24 MiB of a 20 MiB file.
    const qint64 receivedAtStart = std::min(session.received_bytes.value_or(confirmedAtStart * chunkSize), sizeBytes);
    h->updateTask(taskId, [=](SyncTask& t) {
        t.status = SyncTaskStatus::uploading;
        t.sessionId = sessionId;
        t.transportName = transportName;
        t.serverStage.reset();
        t.chunkSize = chunkSize;
        t.confirmedChunks = confirmedAtStart;
        t.receivedBytes = receivedAtStart;
        // The force request is spent once the session exists; left set, it would still mark the
        // task on its next run.
        t.force = false;
        t.error.reset();
    });

    if (!missing.isEmpty()) {
        std::optional<TaskLogEntry> entry = chunkRequestTemplate(endpoint.value_or(QString()), chunkPath, sessionId,
                                                                 missing.first(), chunkSize, sizeBytes, client->ticket());
        if (entry) {
            // The template helper has no clock, so the time is filled in here.
            entry->ts = m_clock.now();
            h->appendLogEntry(id, *entry);
        }
    }

    // The chunk jobs share the file, the limiter and the node client; each sends through the
    // node client on its worker thread.
    ChunkJob::Context context{path, chunkSize, sizeBytes, &m_rateLimiter, &m_waitClock,
                              [client, sessionId, endpoint, chunkPath, transportName](
                                  qint64 index, const QByteArray& data, const QString& sha256, const CancellationToken& token) {
                                  client->putChunk(sessionId, index, data, sha256, endpoint, chunkPath, transportName,
                                                token.cancelToken());
                              }};
    // Each round sends only what the last snapshot lacked: if chunk 4 of 10 is missing after pass
    // 0, pass 1 sends chunk 4 alone. The loop has no bound of its own; the throw at its end
    // supplies it.
    for (int pass = 0; !missing.isEmpty(); ++pass) {
        const SyncTask* current = findTask(taskId);
        if (!current)
            co_return;
        ChunkPass::Plan plan;
        plan.indices = missing;
        plan.fileSize = sizeBytes;
        // Counted from the node's view at every pass, so re-sends never push the counts past
        // the chunk count or the file size.
        plan.startConfirmed = std::max<qint64>(chunkCount - missing.size(), 0);
        plan.startReceived = std::min(current->receivedBytes, sizeBytes);
        plan.initialLimit = initialLimit;

        ChunkPass::Hooks hooks;
        // The hook keeps a copy of the context, but the limiter and the wait clock are held in it
        // by pointer and must outlive the jobs.
        hooks.job = [context](qint64 index, const CancellationToken& token) { return ChunkJob::run(context, index, token); };
        hooks.collected = [self, id](const ChunkProgress& progress) {
            if (!self || !self->host())
                return;
            self->host()->updateTask(id, [progress](SyncTask& t) {
                t.status = SyncTaskStatus::uploading;
                t.receivedBytes = progress.receivedBytes;
                t.confirmedChunks = progress.confirmedChunks;
                t.speedBps = progress.speedBps;
            });
        };
        // A destroyed engine and a removed task look the same to the pass: both are `gone`.
        hooks.presence = [self, id] {
            const SyncTask* t = self ? self->findTask(id) : nullptr;
            if (!t)
                return TaskPresence::gone;
            return t->paused ? TaskPresence::paused : TaskPresence::active;
        };
        const ChunkPassOutcome outcome = co_await ChunkPass::run(plan, hooks, &m_pool, &m_waitClock);
        if (!self || !(h = host()))
            co_return;
        if (outcome == ChunkPassOutcome::gone)
            co_return;
        // The session id and the counts stay on the task. The session is neither completed nor
        // checked for gaps here.
        if (outcome == ChunkPassOutcome::paused) {
            h->updateTask(taskId, [](SyncTask& t) {
                t.status = SyncTaskStatus::paused;
                t.speedBps = 0;
            });
            co_return;
        }
        const auto readSnapshot = [client, sessionId] { return client->sessionSnapshot(sessionId); };
        const InboxSession snapshot = co_await runOnPool(&m_pool, readSnapshot);
        if (!self || !host())
            co_return;
        missing = sortedMissing(snapshot);
        // Tested after the snapshot, so a last pass that fills the remaining gaps still goes on to
        // finalize.
        if (!missing.isEmpty() && pass == kLastPass)
            throw NodeInboxError::message(QStringLiteral("多轮补片后仍有 ") + QString::number(missing.size())
                                          + QStringLiteral(" 个缺失分片"));
    }
    // The task may have been removed during the last wait, or during session creation when no pass
    // was needed; completion is then not requested.
    if (!findTask(taskId))
        co_return;
    co_await finalize(taskId, sessionId, api, sizeBytes);
}

} // namespace quillmer
