/*
 * Carries one file to the node as a chunked session: it creates the session, sends the missing
 * chunks in passes, and hands over to SessionCompletion once the node lists none. The session's
 * answer settles chunk size, chunk count and parallelism, with the transport's values and then the
 * defaults as fallbacks. Chunk reads and sends run on the pool through the hooks, while progress
 * goes back to the task from the collecting side. The task can be removed during any suspension,
 * so it is looked up again after each session request and each pass before anything is written to
 * it.
 */
#include "upload/chunkedDelivery.h"

#include "base/cancelToken.h"
#include "base/clock.h"
#include "base/text.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "net/apiCurlReplay.h"
#include "net/httpRequest.h"
#include "node/inboxSession.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/poolTask.h"
#include "upload/chunkBuffers.h"
#include "upload/chunkJob.h"
#include "upload/chunkPass.h"
#include "upload/engineHost.h"
#include "upload/protocolTitle.h"
#include "upload/sessionCompletion.h"
#include "upload/uploadRateLimiter.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace quillmer::ChunkedDelivery {

namespace {

constexpr qint64 kDefaultChunkSize = 8 * 1024 * 1024;
// Also the ceiling when the session grants no parallelism: a transport maximum of 16 then still
// gives 4, and a maximum of 2 gives 2.
constexpr qint64 kDefaultParallel = 4;
// Passes count from 0, so this allows four: the first and three that fill gaps.
constexpr int kLastPass = 3;
// Chunks read ahead of their turn take at most this much memory beside those in flight (at least
// one chunk is read ahead, whatever its size).
constexpr qint64 kReadAheadBytes = 32 * 1024 * 1024;

// Ascending order is what ChunkPass::Plan expects. A session without a list gives an empty one, so
// run() tests for the list itself before the first pass, where its absence means that all chunks
// are needed.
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
    // For a 20 MiB file in 8 MiB chunks, index 2 gives 4 MiB; an index past the end gives 0 rather
    // than a negative length.
    const qint64 bodyBytes = std::min(std::max<qint64>(sizeBytes - index * chunkSize, 0), chunkSize);
    const QString base = text::trimmedSlashes(endpoint);
    const QUrl url(NodeInboxAPI::chunkUrl(base, sessionId, index, chunkPath));
    // A missing endpoint arrives as an empty string and can leave a relative URL, which QUrl
    // accepts as valid, so the scheme is tested as well.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;

    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + ticket);
    request.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    // A placeholder, because the entry is made before the chunk has been read and hashed.
    request.setHeader(QStringLiteral("X-Chunk-Sha256"), QStringLiteral("<chunk-sha256>"));

    // The time stamp is left to run(), which has the clock.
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
    entry.names = QList<WrittenName>();
    return entry;
}

} // namespace

// Returns without an error when the task is gone, paused or skipped; a refused session, a failed
// chunk or chunks still missing after the last pass leave as exceptions.
QCoro::Task<> run(Job job, UploadServices services)
{
    // Lambdas below capture these locals, never the coroutine's parameters.
    const TaskHandle task = job.task;
    const std::shared_ptr<NodeInboxAPI> client = job.api;
    const NodeTransport transport = job.transport;
    const QString hash = job.contentHash;
    const QString path = job.path;
    const bool forced = job.force;
    const std::optional<QString> category = job.category;
    const QMap<QString, QString> meta = job.meta;
    CancellationToken cancel = job.cancel;
    const int concurrency = std::max(job.maxConcurrency, 1);
    const SyncTask* found = task.find();
    if (!found)
        co_return;

    // Copied out now because the found pointer is not used past the first suspension, during which
    // the task may be removed.
    const qint64 sizeBytes = found->sizeBytes;
    const QString fileName = found->fileName;
    const qint64 requestedChunk = transport.chunk_size.value_or(kDefaultChunkSize);
    // The smaller of the transport's maximum and the local concurrency, but at least 1: no maximum
    // with concurrency 2 asks for 2, and a maximum of 0 asks for 1.
    const qint64 requestedParallel = std::max<qint64>(
        std::min<qint64>(transport.max_parallel.value_or(kDefaultParallel), concurrency), 1);
    const QString transportName = transport.name;
    const bool overTcp = job.overTcp;
    const QString shownName = shownTransportName(transport.name, overTcp);
    // Captures by value, since it runs on a pool thread while this coroutine is suspended.
    const auto create = [=] {
        return client->createSession({.contentHash = hash,
                                      .sizeBytes = sizeBytes,
                                      .fileName = fileName,
                                      .chunkSize = requestedChunk,
                                      .transport = transportName,
                                      .parallel = requestedParallel,
                                      .force = forced,
                                      .category = category,
                                      .meta = meta});
    };
    const InboxSession session = co_await runOnPool(services.pool, create);
    if (!task.here())
        co_return;
    // Fetched only after the task is known to be here, and last used before the first pass
    // suspends.
    EngineHost* h = task.host();
    // Merged before the result is examined, so the node's events are kept even when the upload is
    // skipped or fails just below.
    h->mergeServerEvents(task.id(), session.events.value_or(QList<NodeSessionEvent>()));

    if (session.result == QStringLiteral("already_present")) {
        // A forced upload has to send the bytes again, so this answer is an error for it and not a
        // skip.
        if (forced)
            throw NodeInboxError::message(
                QStringLiteral("强制重传仍被秒传：节点未按 force 清理已有文件，请升级 inbox 或检查节点版本"));
        task.skipped(sizeBytes, session.session_id, shownName);
        task.log(QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("秒传 · 节点已有同 hash 素材"));
        task.milestone(QStringLiteral("upload_skipped"), QStringLiteral("already_present"));
        co_return;
    }
    // Without an id no chunk can be addressed; the node's own message is preferred as the reason.
    if (!session.session_id || session.session_id->isEmpty())
        throw NodeInboxError::message(session.message.value_or(QStringLiteral("会话创建失败：无 session_id")));
    const QString sessionId = *session.session_id;

    // The session's size wins over the requested one, since chunk offsets must match the node's
    // division of the file. The floor of 1 keeps the division below valid.
    const qint64 chunkSize = std::max<qint64>(
        session.chunk_size.value_or(transport.chunk_size.value_or(kDefaultChunkSize)), 1);
    // Rounds up: 20 MiB in 8 MiB chunks makes 3. An empty file makes 0, so if the node sends no
    // list either, the passes are skipped.
    const qint64 chunkCount = session.chunk_count.value_or((sizeBytes + chunkSize - 1) / chunkSize);
    const qint64 granted = session.parallel_granted.value_or(
        transport.max_parallel ? std::min<qint64>(*transport.max_parallel, kDefaultParallel) : kDefaultParallel);
    // The node's grant is still bound by the local concurrency: a grant of 8 with concurrency 3
    // starts at 3, and a grant of 0 starts at 1.
    const int initialLimit = int(std::max<qint64>(std::min<qint64>(granted, concurrency), 1));
    const std::optional<QString> endpoint = session.transport && session.transport->endpoint
        ? session.transport->endpoint
        : std::optional<QString>(transport.endpoint);
    const std::optional<QString> chunkPath = session.transport ? session.transport->chunk_path : std::nullopt;
    QList<qint64> missing;
    // An empty list and an absent one differ: empty means nothing is left to send, absent means
    // that every index is.
    if (session.missing_chunks) {
        missing = sortedMissing(session);
    } else {
        for (qint64 i = 0; i < chunkCount; ++i)
            missing.append(i);
    }

    // Set before any job can ask the limiter for quota.
    services.rateLimiter->setRate(h->effectiveSpeedLimitBps());
    const qint64 confirmedAtStart = std::max<qint64>(chunkCount - missing.size(), 0);
    // The estimate counts whole chunks, so it is capped: three held chunks of 8 MiB would show 24
    // MiB for a 20 MiB file.
    const qint64 receivedAtStart = std::min(session.received_bytes.value_or(confirmedAtStart * chunkSize), sizeBytes);
    // Status, counts and names change in one update, and the stage and error of an earlier run are
    // cleared. The force flag is dropped only now that the session has been created with it.
    task.update([=](SyncTask& t) {
        t.status = SyncTaskStatus::uploading;
        t.sessionId = sessionId;
        t.transportName = shownName;
        t.serverStage.reset();
        t.chunkSize = chunkSize;
        t.confirmedChunks = confirmedAtStart;
        t.receivedBytes = receivedAtStart;
        t.force = false;
        t.error.reset();
    });

    if (!missing.isEmpty()) {
        // Logged once per upload, for the lowest missing index, and not at all when nothing has to
        // be sent.
        std::optional<TaskLogEntry> entry = chunkRequestTemplate(endpoint.value_or(QString()), chunkPath, sessionId,
                                                                 missing.first(), chunkSize, sizeBytes,
                                                                 client->ticket());
        if (entry) {
            entry->ts = services.clock->now();
            h->appendLogEntry(task.id(), *entry);
        }
    }

    // The chunk jobs share the file, the limiter, the node client and their buffers; each sends
    // through the node client on its worker thread.
    ChunkJob::Context context{
        path,
        chunkSize,
        sizeBytes,
        services.rateLimiter,
        services.waitClock,
        [client, sessionId, endpoint, chunkPath, transportName](qint64 index, const QByteArray& data,
                                                                const QString& sha256, const CancellationToken& token) {
            // Runs on a worker thread and blocks; the raw token lets the node client watch the
            // same cancel request as the job's own checks.
            client->putChunk({.sessionId = sessionId,
                              .index = index,
                              .data = data,
                              .sha256 = sha256,
                              .endpoint = endpoint,
                              .chunkPathTemplate = chunkPath,
                              .transportName = transportName},
                             token.cancelToken());
        },
        std::make_shared<ChunkBuffers>()};
    ChunkPass::Hooks hooks;
    // Each hook holds its own copy of the context, but the copies share one buffer pool, so
    // buffers are reused across passes as well.
    hooks.read = [context](qint64 index, const CancellationToken& token) {
        return ChunkJob::read(context, index, token);
    };
    hooks.send = [context](const PreparedChunk& chunk, const CancellationToken& token) {
        return ChunkJob::send(context, chunk, token);
    };
    // Chunks meant for QUIC that went over HTTPS on TCP instead are said once in the task log,
    // and from then on the task names the transport that carried them: QUIC only while QUIC
    // carried all of it. An upload that starts over TCP has said so already.
    const int fallbacksAtStart = client->carrierFallbacks();
    // Kept on the heap because each pass receives a copy of the hooks; a flag stored in the lambda
    // itself would be reset for the next pass and the fallback logged again.
    auto fallbackLogged = std::make_shared<bool>(overTcp);
    const QString nameOverTcp = shownTransportName(transport.name, true);
    hooks.collected = [task, client, fallbacksAtStart, fallbackLogged, nameOverTcp](const ChunkProgress& progress) {
        // Compared with the count at the start, so fallbacks from before this upload's chunks do
        // not count.
        const bool fellBack = !*fallbackLogged && client->carrierFallbacks() > fallbacksAtStart;
        task.update([progress, fellBack, nameOverTcp](SyncTask& t) {
            t.status = SyncTaskStatus::uploading;
            t.receivedBytes = progress.receivedBytes;
            t.confirmedChunks = progress.confirmedChunks;
            t.speedBps = progress.speedBps;
            if (fellBack)
                t.transportName = nameOverTcp;
        });
        if (fellBack) {
            *fallbackLogged = true;
            task.log(QStringLiteral("negotiate"), QStringLiteral("downgrade"),
                     QStringLiteral("QUIC 传输失败，降级 HTTPS（TCP）分片重传"));
        }
    };
    // Looks the task up on each call, so a removal or pause made while chunks are in flight is
    // seen.
    hooks.presence = [task] {
        const SyncTask* t = task.find();
        if (!t)
            return TaskPresence::gone;
        return t->paused ? TaskPresence::paused : TaskPresence::active;
    };
    const auto readSnapshot = [client, sessionId] { return client->sessionSnapshot(sessionId); };
    // The node's list drives the loop, not the count of successful sends: if 3 of 10 chunks are
    // still listed after a pass, the next one sends just those 3.
    for (int pass = 0; !missing.isEmpty(); ++pass) {
        const SyncTask* current = task.find();
        if (!current)
            co_return;
        ChunkPass::Plan plan;
        plan.indices = missing;
        plan.fileSize = sizeBytes;
        // Counted from the node's view at every pass, so re-sends never push the counts past
        // the chunk count or the file size.
        plan.startConfirmed = std::max<qint64>(chunkCount - missing.size(), 0);
        // Bytes carry on from what the task already shows, so the progress does not jump back
        // between passes.
        plan.startReceived = std::min(current->receivedBytes, sizeBytes);
        // Each pass starts at the full limit again, even if slow chunks halved it in the pass
        // before.
        plan.initialLimit = initialLimit;
        // Chunks of 8 MiB allow 4 read ahead, cut to the in-flight limit if that is lower; chunks
        // of 64 MiB divide to 0 and are raised to 1.
        plan.readAhead = int(std::clamp<qint64>(kReadAheadBytes / chunkSize, 1, initialLimit));

        const ChunkPassOutcome outcome = co_await ChunkPass::run(plan, hooks, services.pool, services.waitClock,
                                                                 cancel);
        // Tested before the paused outcome, because pausing writes to the task.
        if (!task.here() || outcome == ChunkPassOutcome::gone)
            co_return;
        if (outcome == ChunkPassOutcome::paused) {
            task.paused();
            co_return;
        }
        // Asks the node what it holds now; this answer replaces the missing list and decides
        // whether another pass runs.
        const InboxSession snapshot = co_await runOnPool(services.pool, readSnapshot);
        if (!task.here())
            co_return;
        missing = sortedMissing(snapshot);
        // Thrown only after the last pass has run and been checked, so gaps that pass filled still
        // count.
        if (!missing.isEmpty() && pass == kLastPass)
            throw NodeInboxError::message(QStringLiteral("多轮补片后仍有 ") + QString::number(missing.size())
                                          + QStringLiteral(" 个缺失分片"));
    }
    // Also reached without any pass when the node already held every chunk.
    if (!task.find())
        co_return;
    // A named local, so it lives in the coroutine's frame until finalize() has ended.
    const SessionCompletion::Context completion{task, client, sessionId, services.pool, services.waitClock};
    co_await SessionCompletion::finalize(completion, sizeBytes);
}

} // namespace quillmer::ChunkedDelivery
