/*
 * Takes one picked task from its local file to a stored upload, or to a recorded reason why not.
 * run wraps process, which hashes the file, has a node made ready, delivers over sftp or in chunks
 * and then hands over to the host for the follow-up; a task whose video is done but whose cover is
 * pending takes a shorter path. m_task and m_session keep the values from when the task was
 * picked, while m_handle shows the task as it is now. The host may go away during an await, so it
 * is looked up again afterwards.
 */
#include "upload/taskUpload.h"

#include "model/syncFolder.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/poolTask.h"
#include "upload/chunkedDelivery.h"
#include "upload/engineHost.h"
#include "upload/nodeDirectory.h"
#include "upload/protocolTitle.h"
#include "upload/requestDiagnostics.h"
#include "upload/sessionCompletion.h"
#include "upload/sftpDelivery.h"
#include "upload/stepOutcome.h"
#include "upload/transportChooser.h"
#include "upload/uploadEngine.h"
#include "upload/uploadSessionMeta.h"

#include <QFileInfo>

#include <algorithm>

namespace quillmer {

namespace {

const QString kDirectDisabled = QStringLiteral(
    "未开启节点直连（direct_upload），请检查账号绑定节点与 QL_INBOX_ENABLED");

// True for a task whose video is already finished and whose cover is wanted, has a path and is
// still pending; process then skips the video.
bool hasPendingCover(const SyncTask& task)
{
    return (task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped) && task.coverLocalPath
        && !task.coverLocalPath->isEmpty() && task.includeCover && task.coverStatus == CoverAssetStatus::pending;
}

const SyncFolder* findFolder(EngineHost& host, const QUuid& id)
{
    const QList<SyncFolder>& folders = host.folders();
    const auto it = std::find_if(folders.begin(), folders.end(), [&](const SyncFolder& f) { return f.id == id; });
    return it == folders.end() ? nullptr : &*it;
}

// The record hook of the task's own requests.
RequestDebugHook requestHookFor(const TaskHandle& task)
{
    return RequestDiagnostics::hookFor(task.id(), [task] { return task.host(); });
}

} // namespace

TaskUpload::TaskUpload(SyncTask task, TaskSession session, TaskHandle handle, UploadServices services)
    : m_task(std::move(task))
    , m_session(std::move(session))
    , m_handle(std::move(handle))
    , m_services(services)
{
}

// The last stop for exceptions: attempt turns whatever process throws into an outcome, and the
// second try covers the host calls made while recording it.
QCoro::Task<> TaskUpload::run()
{
    QCoro::Task<> processing = process();
    const StepOutcome<void> outcome = co_await attempt(std::move(processing));
    if (!outcome.failed())
        co_return;
    // Whatever a step or a host call threw ends here, not in the queue: the task fails with
    // its text (nothing when the task or the host is gone) and the loop goes on.
    try {
        if (m_handle.find())
            m_handle.failed(outcome.failureText());
    } catch (...) {
    }
}

QCoro::Task<> TaskUpload::process()
{
    EngineHost* h = m_handle.host();
    if (!h)
        co_return;
    // Comes before the includeVideo check, because a task with its video done and that flag off
    // may still owe a cover and would otherwise be marked failed.
    if (hasPendingCover(m_task)) {
        co_await processCoverOnly();
        co_return;
    }
    if (!m_task.includeVideo) {
        m_handle.failed(QStringLiteral("未勾选视频且视频未上传，无法只传封面"));
        co_return;
    }
    // Looked at on the engine's pool: a file on a mount that stops answering holds that thread,
    // never the window.
    auto isFile = [path = m_task.localPath] { return QFileInfo(path).isFile(); };
    const bool present = co_await runOnPool(m_services.pool, isFile);
    if (!m_handle.host())
        co_return;
    if (!present) {
        m_handle.failed(QStringLiteral("文件不存在"));
        co_return;
    }

    const std::optional<QString> hash = co_await contentHash();
    // An empty hash means contentHash has already recorded the failure or the task is gone, so
    // nothing more is written here. h is fetched again because the earlier pointer may be stale
    // after the awaits.
    if (!hash || !(h = m_handle.host()))
        co_return;

    // Hashing can take long, and a pause asked for meanwhile is honoured here, before a node is
    // contacted; the status could otherwise stay at hashing.
    if (m_handle.isPaused()) {
        m_handle.update([](SyncTask& t) { t.status = SyncTaskStatus::paused; });
        co_return;
    }
    if (!m_handle.sessionInForce()) {
        waitForNextSession();
        co_return;
    }
    if (m_session.profile.upload.direct_upload != true) {
        m_handle.log(QStringLiteral("negotiate"), QStringLiteral("direct_disabled"), kDirectDisabled);
        m_handle.failed(kDirectDisabled);
        h->refreshDockBadge();
        co_return;
    }

    QCoro::Task<NodeContext> preparing = m_services.nodes->prepareNode(m_session.token, m_session.profile,
                                                                       requestHookFor(m_handle));
    const StepOutcome<NodeContext> prepared = co_await attempt(std::move(preparing));
    if (!(h = m_handle.host()))
        co_return;
    // Checked before the failure: an error met under a session that has ended puts the task back
    // to waiting instead of marking it failed.
    if (!m_handle.sessionInForce()) {
        waitForNextSession();
        co_return;
    }
    if (prepared.failed()) {
        const QString message = QStringLiteral("节点直连不可用：") + prepared.failureText()
            + QStringLiteral("（不经 api-relay 中转；请确认 control_url / 控制面可达）");
        m_handle.log(QStringLiteral("negotiate"), QStringLiteral("direct_unavailable"), message);
        m_handle.failed(message);
        m_handle.milestone(QStringLiteral("upload_failed"), message);
        h->refreshDockBadge();
        co_return;
    }
    const NodeContext node = *prepared.value;

    // With the node's flag set, a chosen quic gives the first log line and keeps the transport,
    // while a chosen http2 gives the second, naming HTTP/2; without the flag neither is written.
    const bool quicOverTcp = node.quicOverTcp && node.transport.name == u"quic";
    if (quicOverTcp) {
        // The node's "quic" transport is used, but HTTPS on TCP carries it while QUIC fails.
        m_handle.log(QStringLiteral("negotiate"), QStringLiteral("downgrade"),
                     QStringLiteral("QUIC 暂不可用，经 HTTPS（TCP）回退承载上传"));
    } else if (node.quicOverTcp) {
        // The node offers QUIC, but only TCP answered for it: said once, beside the choice.
        const QString chosen = node.transport.name == u"http2" ? QStringLiteral("HTTP/2")
                                                               : node.transport.name.toUpper();
        m_handle.log(QStringLiteral("negotiate"), QStringLiteral("downgrade"),
                     QStringLiteral("QUIC 探测仅经 HTTPS（TCP）回退送达，降级 ") + chosen);
    }
    const QString title = protocolTitle(shownTransportName(node.transport.name, quicOverTcp));
    const std::optional<QString> pin = node.api->pinDelegate().pinnedFingerprintHex();
    const QString pinSuffix = pin ? QStringLiteral(" · pin ") + pin->left(12) : QString();
    m_handle.log(QStringLiteral("negotiate"), QStringLiteral("transport_selected"),
                 QStringLiteral("选定协议 ") + title + QStringLiteral(" · ") + node.transport.endpoint + pinSuffix);
    m_handle.milestone(QStringLiteral("upload_started"), title);

    const QString contentHash = *hash;
    QCoro::Task<> delivering = deliver(node, contentHash);
    const StepOutcome<void> delivered = co_await attempt(std::move(delivering));
    if (!(h = m_handle.host()))
        co_return;
    // A return without an exception does not prove delivery: the sftp path also returns after a
    // pause or a failed completion. The status on the task decides whether the follow-up runs.
    if (delivered.failed()) {
        recordDeliveryFailure(delivered.cancelled(), delivered.failureText());
    } else if (const SyncTask* t = m_handle.find();
               t && (t->status == SyncTaskStatus::success || t->status == SyncTaskStatus::skipped)) {
        co_await h->finishAfterVideoUpload(m_handle.id(), node.api, m_session.token);
        if (!(h = m_handle.host()))
            co_return;
    }
    h->refreshDockBadge();
}

// The content hash stored on the task is kept, so a later run that starts from it need not hash
// the file again.
void TaskUpload::waitForNextSession() const
{
    m_handle.update([](SyncTask& t) {
        t.status = SyncTaskStatus::waiting;
        t.speedBps = 0;
    });
}

void TaskUpload::recordDeliveryFailure(bool cancelled, const QString& message) const
{
    if (cancelled) {
        m_handle.paused();
        m_handle.log(QStringLiteral("upload"), QStringLiteral("paused"), QStringLiteral("已暂停"));
        return;
    }
    m_handle.failed(message);
    m_handle.log(QStringLiteral("upload"), QStringLiteral("failed"), message);
    m_handle.milestone(QStringLiteral("upload_failed"), message);
}

// Gives the stored hash, or computes it on the pool and saves it on the task. Nothing comes back
// when hashing failed, in which case the task already carries the error, or when the task or host
// is gone; the caller then just stops.
QCoro::Task<std::optional<QString>> TaskUpload::contentHash()
{
    if (m_task.contentHash)
        co_return m_task.contentHash;
    m_handle.update([](SyncTask& t) { t.status = SyncTaskStatus::hashing; });
    QCoro::Task<QString> hashing = UploadEngine::sha256(m_task.localPath, m_services.pool, m_cancel);
    const StepOutcome<QString> hashed = co_await attempt(std::move(hashing));
    if (!m_handle.here())
        co_return std::nullopt;
    if (hashed.failed()) {
        const QString message = hashed.failureText();
        m_handle.update([message](SyncTask& t) {
            t.status = SyncTaskStatus::failed;
            t.error = message;
        });
        co_return std::nullopt;
    }
    const QString hash = *hashed.value;
    m_handle.update([hash](SyncTask& t) { t.contentHash = hash; });
    // Removed while it was hashed: nothing is left to deliver, so no ticket, node or milestone
    // work is started for it.
    if (!m_handle.find())
        co_return std::nullopt;
    co_return hash;
}

// Sends the cover of a task whose video is finished. Failures recorded here go to coverStatus and
// coverError alone, so the video's own success or skipped status stays as it was. Both these
// failures and the normal end finish with the notification and the badge refresh; a lost session
// or host returns without them.
QCoro::Task<> TaskUpload::processCoverOnly()
{
    EngineHost* h = m_handle.host();
    const auto coverFailed = [this](const QString& message) {
        m_handle.log(QStringLiteral("cover"), QStringLiteral("cover_failed"), message);
        m_handle.update([message](SyncTask& t) {
            t.coverStatus = CoverAssetStatus::failed;
            t.coverError = message;
        });
    };
    if (m_session.profile.upload.direct_upload != true) {
        coverFailed(QStringLiteral("未开启节点直连，无法上传封面"));
        h->notifyUploadFinishedIfNeeded(m_handle.id());
        h->refreshDockBadge();
        co_return;
    }
    QCoro::Task<NodeContext> preparing = m_services.nodes->prepareNode(m_session.token, m_session.profile,
                                                                       requestHookFor(m_handle));
    const StepOutcome<NodeContext> prepared = co_await attempt(std::move(preparing));
    if (!(h = m_handle.host()))
        co_return;
    // The session ended while the node was made ready: the cover stays pending for the next one.
    if (!m_handle.sessionInForce())
        co_return;
    if (prepared.failed()) {
        coverFailed(QStringLiteral("节点直连不可用：") + prepared.failureText());
        h->notifyUploadFinishedIfNeeded(m_handle.id());
        h->refreshDockBadge();
        co_return;
    }
    co_await h->uploadPairedCoverDuringSync(m_handle.id(), prepared.value->api, m_session.token);
    if (!(h = m_handle.host()))
        co_return;
    h->notifyUploadFinishedIfNeeded(m_handle.id());
    h->refreshDockBadge();
}

// node and contentHash are taken by value so that the coroutine frame owns them across its
// suspensions. An sftp attempt that did not deliver falls back to chunks over http2, and a missing
// fallback ends in an exception that process records.
QCoro::Task<> TaskUpload::deliver(NodeContext node, QString contentHash)
{
    const SyncTask* task = m_handle.find();
    if (!task)
        co_return;
    // Read from the task as the host holds it now, not from m_task, and copied because the pointer
    // must not be used after the awaits below.
    const bool force = task->force;
    if (force && task->sessionId) {
        // A forced task starts afresh: its old session goes first; a failed deletion does not
        // stop the upload.
        const auto remove = [api = node.api, sessionId = *task->sessionId] { api->deleteSession(sessionId); };
        QCoro::Task<> removing = runOnPool(m_services.pool, remove);
        co_await attempt(std::move(removing));
        if (!m_handle.here())
            co_return;
    }
    if (node.transport.name != u"sftp") {
        co_await deliverInChunks(node, node.transport, contentHash, force);
        co_return;
    }
    if (co_await deliverViaSftp(node, contentHash, force) || !m_handle.here())
        co_return;
    m_handle.log(QStringLiteral("negotiate"), QStringLiteral("downgrade"),
                 QStringLiteral("SFTP 传输失败，降级 HTTP/2 分片重传"));
    // Called before http2 is looked for, so it takes effect even when no fallback exists and the
    // throw below follows.
    m_services.transports->forget(node.endpointKey);
    const QList<NodeTransport> offered = node.capabilities.transports.value_or(QList<NodeTransport>{});
    const auto http2 = std::find_if(offered.begin(), offered.end(),
                                    [](const NodeTransport& t) { return t.name == u"http2"; });
    if (http2 == offered.end())
        throw NodeInboxError::message(QStringLiteral("SFTP 传输失败，且节点无 http2 传输可降级"));
    const NodeTransport fallback = *http2;
    co_await deliverInChunks(node, fallback, contentHash, force);
}

QCoro::Task<> TaskUpload::deliverInChunks(NodeContext node, NodeTransport transport, QString contentHash, bool force)
{
    // The path comes from the picked task, while category and metadata are worked out now. overTcp
    // follows the transport passed in: after an sftp fallback to http2 it is false whatever the
    // node's flag says.
    const ChunkedDelivery::Job job{.task = m_handle,
                                   .path = m_task.localPath,
                                   .contentHash = contentHash,
                                   .api = node.api,
                                   .transport = transport,
                                   .force = force,
                                   .maxConcurrency = maxConcurrency(),
                                   .category = sessionCategory(node),
                                   .meta = sessionMeta(),
                                   .cancel = m_cancel,
                                   .overTcp = node.quicOverTcp && transport.name == u"quic"};
    co_await ChunkedDelivery::run(job, m_services);
}

// Wraps the session calls in two hooks and leaves the copy itself to SftpDelivery. Returns its
// answer unchanged, or true when the task is gone, since a fallback would have nothing to deliver.
QCoro::Task<bool> TaskUpload::deliverViaSftp(NodeContext node, QString contentHash, bool force)
{
    const SyncTask* found = m_handle.find();
    if (!found)
        co_return true;
    // The delivery is the engine's child: its hooks run only while the engine exists.
    const std::shared_ptr<NodeInboxAPI> client = node.api;
    // Everything the hooks need is copied into locals first. The lambdas name no member, so they
    // do not capture this and do not depend on the TaskUpload object being alive.
    const std::optional<QString> category = sessionCategory(node);
    const QMap<QString, QString> meta = sessionMeta();
    const qint64 sizeBytes = found->sizeBytes;
    const QString fileName = found->fileName;
    const TaskHandle task = m_handle;
    QThreadPool* pool = m_services.pool;
    WaitClock* clock = m_services.waitClock;
    SftpDelivery::Job job;
    job.taskId = task.id();
    job.localPath = m_task.localPath;
    job.transport = node.transport;
    job.force = force;
    job.sessionToken = m_session.token;
    job.textNames = task.textNames();
    job.openSession = [=] {
        const auto create = [=] {
            return client->createSession({.contentHash = contentHash,
                                          .sizeBytes = sizeBytes,
                                          .fileName = fileName,
                                          .chunkSize = std::nullopt,
                                          .transport = QStringLiteral("sftp"),
                                          .parallel = 1,
                                          .force = force,
                                          .category = category,
                                          .meta = meta});
        };
        return runOnPool(pool, create);
    };
    job.complete = [=](QString sessionId) {
        return SessionCompletion::finalize(SessionCompletion::Context{task, client, sessionId, pool, clock}, sizeBytes);
    };
    co_return co_await m_services.sftp->deliver(std::move(job));
}

std::optional<QString> TaskUpload::sessionCategory(const NodeContext& node) const
{
    return UploadSessionMeta::category(node.ticket, m_session.profile);
}

// Uses the task as it stands now, so changes since the pick count; if it is gone, the picked copy
// serves. The folder is looked up by the picked folder id and may be null.
QMap<QString, QString> TaskUpload::sessionMeta() const
{
    EngineHost* h = m_handle.host();
    const SyncTask* task = m_handle.find();
    return UploadSessionMeta::meta(task ? *task : m_task, h ? findFolder(*h, m_task.folderId) : nullptr);
}

// The host's current limit applies while the task's session is in force, otherwise the one taken
// with the task. Picked at 4 with the host now at 2, a chunked delivery gets 2, or 4 once the
// session has ended.
int TaskUpload::maxConcurrency() const
{
    EngineHost* h = m_handle.host();
    return h && m_handle.sessionInForce() ? h->effectiveMaxConcurrency() : m_session.maxConcurrency;
}

} // namespace quillmer
