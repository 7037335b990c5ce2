#include "upload/parallelUploadEngine.h"

#include "api/macSyncAPI.h"
#include "base/cancelToken.h"
#include "base/clock.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "node/nodeInboxAPI.h"
#include "upload/controlPlaneBases.h"
#include "upload/directUnavailable.h"
#include "upload/engineHost.h"
#include "upload/errorText.h"
#include "upload/poolTask.h"
#include "upload/protocolTitle.h"
#include "upload/requestDiagnostics.h"
#include "upload/sftpDelivery.h"
#include "upload/transportChooser.h"
#include "upload/uploadEngine.h"
#include "upload/waitClock.h"

#include <QFileInfo>
#include <QUrl>
#include <QMetaObject>

namespace quillmer {

namespace {

const QString kDirectDisabled = QStringLiteral("未开启节点直连（direct_upload），请检查账号绑定节点与 QL_INBOX_ENABLED");

bool isEligible(SyncTaskStatus status)
{
    switch (status) {
    case SyncTaskStatus::waiting:
    case SyncTaskStatus::hashing:
    case SyncTaskStatus::uploading:
    case SyncTaskStatus::verifying:
    case SyncTaskStatus::finalizing:
        return true;
    default:
        return false;
    }
}

bool isHttps(const QString& base)
{
    return QUrl(base).scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// A host whose pinned certificate was refused on one of our HTTPS clients is not tried over plain
// HTTP: whoever swapped the certificate may answer there too, and would get the ticket and the
// session in clear.
bool isPlainBaseOfRefusedHost(const QString& base, const QHash<QString, std::shared_ptr<NodeInboxAPI>>& clients)
{
    const QUrl url(base);
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (isHttps(it.key()) && QUrl(it.key()).host() == url.host() && it.value()->pinDelegate().refusedSincePinned())
            return true;
    }
    return false;
}

bool hasPendingCover(const SyncTask& task)
{
    return (task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped)
        && task.coverLocalPath && !task.coverLocalPath->isEmpty() && task.includeCover
        && task.coverStatus == CoverAssetStatus::pending;
}

} // namespace

ParallelUploadEngine::ParallelUploadEngine(EngineHost* host, QObject* hostObject, TransportChooser* transports,
                                           WaitClock& waitClock, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_hostObject(hostObject)
    , m_transports(transports)
    , m_waitClock(waitClock)
    , m_clock(clock)
    , m_rateLimiter(waitClock)
    , m_sftp(new SftpDelivery([this] { return this->host(); }, waitClock, this))
{
    m_pool.setMaxThreadCount(16);
    applyLocalLimits();
}

ParallelUploadEngine::~ParallelUploadEngine()
{
    m_pool.waitForDone();
}

EngineHost* ParallelUploadEngine::host() const
{
    return m_hostObject ? m_host : nullptr;
}

const SyncTask* ParallelUploadEngine::findTask(const QUuid& id) const
{
    EngineHost* h = host();
    if (!h)
        return nullptr;
    for (const SyncTask& task : h->tasks()) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

const SyncFolder* ParallelUploadEngine::findFolder(const QUuid& id) const
{
    EngineHost* h = host();
    if (!h)
        return nullptr;
    for (const SyncFolder& folder : h->folders()) {
        if (folder.id == id)
            return &folder;
    }
    return nullptr;
}

bool ParallelUploadEngine::isPaused(const QUuid& taskId) const
{
    const SyncTask* task = findTask(taskId);
    return task && task->paused;
}

void ParallelUploadEngine::applyLocalLimits()
{
    if (EngineHost* h = host())
        m_rateLimiter.setRate(h->effectiveSpeedLimitBps());
}

void ParallelUploadEngine::kick()
{
    m_wakeRequested = true;
    if (m_running)
        return;
    m_running = true;
    applyLocalLimits();
    loop();
}

std::optional<SyncTask> ParallelUploadEngine::nextTask(const QList<SyncTask>& tasks)
{
    for (const SyncTask& task : tasks) {
        if (!task.paused && task.force && isEligible(task.status))
            return task;
    }
    for (const SyncTask& task : tasks) {
        if (!task.paused && isEligible(task.status))
            return task;
    }
    for (const SyncTask& task : tasks) {
        if (!task.paused && hasPendingCover(task))
            return task;
    }
    return std::nullopt;
}

QCoro::Task<> ParallelUploadEngine::loop()
{
    QPointer<ParallelUploadEngine> self(this);
    for (;;) {
        EngineHost* h = host();
        if (!h)
            break;
        m_wakeRequested = false;
        const std::optional<QString> token = h->accessToken();
        if (!token)
            break;
        const std::optional<SyncTask> task = nextTask(h->tasks());
        if (!task) {
            if (m_wakeRequested)
                continue;
            break;
        }
        const std::optional<SyncProfile> profile = h->effectiveProfile(findFolder(task->folderId));
        if (!profile)
            break;
        co_await process(*task, *token, *profile);
        if (!self)
            co_return;
    }
    m_running = false;
    emit idle();
}

void ParallelUploadEngine::failTask(const QUuid& taskId, const QString& error)
{
    if (EngineHost* h = host())
        h->updateTask(taskId, [error](SyncTask& t) {
            t.status = SyncTaskStatus::failed;
            t.error = error;
            t.speedBps = 0;
        });
}

QCoro::Task<> ParallelUploadEngine::process(SyncTask task, QString token, SyncProfile profile)
{
    QPointer<ParallelUploadEngine> self(this);
    EngineHost* h = host();
    if (!h)
        co_return;
    const QUuid taskId = task.id;

    if (hasPendingCover(task)) {
        co_await processCoverOnly(task, token, profile);
        co_return;
    }
    if (!task.includeVideo) {
        h->updateTask(taskId, [](SyncTask& t) {
            t.status = SyncTaskStatus::failed;
            t.error = QStringLiteral("未勾选视频且视频未上传，无法只传封面");
        });
        co_return;
    }
    const QString path = task.localPath;
    if (!QFileInfo(path).isFile()) {
        h->updateTask(taskId, [](SyncTask& t) {
            t.status = SyncTaskStatus::failed;
            t.error = QStringLiteral("文件不存在");
        });
        co_return;
    }

    QString contentHash = task.contentHash.value_or(QString());
    if (!task.contentHash) {
        h->updateTask(taskId, [](SyncTask& t) { t.status = SyncTaskStatus::hashing; });
        std::exception_ptr failure;
        try {
            contentHash = co_await UploadEngine::sha256(path, &m_pool);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !(h = host()))
            co_return;
        if (failure) {
            const QString message = errorText(failure);
            h->updateTask(taskId, [message](SyncTask& t) {
                t.status = SyncTaskStatus::failed;
                t.error = message;
            });
            co_return;
        }
        h->updateTask(taskId, [contentHash](SyncTask& t) { t.contentHash = contentHash; });
        // Removed while it was hashed: nothing is left to deliver, so no ticket, node or
        // milestone work is started for it.
        if (!findTask(taskId))
            co_return;
    }

    if (isPaused(taskId)) {
        h->updateTask(taskId, [](SyncTask& t) { t.status = SyncTaskStatus::paused; });
        co_return;
    }
    if (profile.upload.direct_upload != true) {
        h->appendLog(taskId, QStringLiteral("negotiate"), QStringLiteral("direct_disabled"), kDirectDisabled);
        failTask(taskId, kDirectDisabled);
        h->refreshDockBadge();
        co_return;
    }

    bindHttpDebug(taskId, h->api());
    std::optional<NodeContext> node;
    std::exception_ptr unavailable;
    try {
        node = co_await prepareNode(token, profile);
    } catch (...) {
        unavailable = std::current_exception();
    }
    if (!self || !(h = host()))
        co_return;
    if (unavailable) {
        const QString message = QStringLiteral("节点直连不可用：") + errorText(unavailable)
            + QStringLiteral("（不经 api-relay 中转；请确认 control_url / 控制面可达）");
        h->appendLog(taskId, QStringLiteral("negotiate"), QStringLiteral("direct_unavailable"), message);
        failTask(taskId, message);
        h->reportTaskMilestone(taskId, QStringLiteral("upload_failed"), message);
        h->api().setOnRequestDebug({});
        h->refreshDockBadge();
        co_return;
    }

    bindHttpDebug(taskId, *node->api);
    const QString title = protocolTitle(node->transport.name);
    const std::optional<QString> pin = node->api->pinDelegate().pinnedFingerprintHex();
    const QString pinSuffix = pin ? QStringLiteral(" · pin ") + pin->left(12) : QString();
    h->appendLog(taskId, QStringLiteral("negotiate"), QStringLiteral("transport_selected"),
                 QStringLiteral("选定协议 ") + title + QStringLiteral(" · ") + node->transport.endpoint + pinSuffix);
    h->reportTaskMilestone(taskId, QStringLiteral("upload_started"), title);

    std::exception_ptr failure;
    try {
        co_await processDirect(taskId, path, contentHash, *node);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !(h = host()))
        co_return;
    if (!failure) {
        co_await maybeFinishVideo(taskId, node->api);
        if (!self || !(h = host()))
            co_return;
    } else {
        bool cancelled = false;
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (...) {
        }
        if (cancelled) {
            h->updateTask(taskId, [](SyncTask& t) {
                t.status = SyncTaskStatus::paused;
                t.speedBps = 0;
            });
            h->appendLog(taskId, QStringLiteral("upload"), QStringLiteral("paused"), QStringLiteral("已暂停"));
        } else {
            const QString message = errorText(failure);
            failTask(taskId, message);
            h->appendLog(taskId, QStringLiteral("upload"), QStringLiteral("failed"), message);
            h->reportTaskMilestone(taskId, QStringLiteral("upload_failed"), message);
        }
    }
    node->api->setOnRequestDebug({});
    h->api().setOnRequestDebug({});
    h->refreshDockBadge();
}

QCoro::Task<> ParallelUploadEngine::processCoverOnly(SyncTask task, QString token, SyncProfile profile)
{
    QPointer<ParallelUploadEngine> self(this);
    EngineHost* h = host();
    const QUuid taskId = task.id;
    const auto coverFailed = [&h, taskId](const QString& message) {
        h->appendLog(taskId, QStringLiteral("cover"), QStringLiteral("cover_failed"), message);
        h->updateTask(taskId, [message](SyncTask& t) {
            t.coverStatus = CoverAssetStatus::failed;
            t.coverError = message;
        });
    };
    if (profile.upload.direct_upload != true) {
        coverFailed(QStringLiteral("未开启节点直连，无法上传封面"));
        h->notifyUploadFinishedIfNeeded(taskId);
        h->refreshDockBadge();
        co_return;
    }
    bindHttpDebug(taskId, h->api());
    std::optional<NodeContext> node;
    std::exception_ptr unavailable;
    try {
        node = co_await prepareNode(token, profile);
    } catch (...) {
        unavailable = std::current_exception();
    }
    if (!self || !(h = host()))
        co_return;
    if (unavailable) {
        coverFailed(QStringLiteral("节点直连不可用：") + errorText(unavailable));
        h->api().setOnRequestDebug({});
        h->notifyUploadFinishedIfNeeded(taskId);
        h->refreshDockBadge();
        co_return;
    }
    bindHttpDebug(taskId, *node->api);
    co_await h->uploadPairedCoverDuringSync(taskId, node->api);
    if (!self || !(h = host()))
        co_return;
    node->api->setOnRequestDebug({});
    h->api().setOnRequestDebug({});
    h->notifyUploadFinishedIfNeeded(taskId);
    h->refreshDockBadge();
}

QCoro::Task<> ParallelUploadEngine::processDirect(QUuid taskId, QString path, QString contentHash, NodeContext node)
{
    const SyncTask* task = findTask(taskId);
    if (!task)
        co_return;
    const bool force = task->force;
    if (force && task->sessionId) {
        const std::shared_ptr<NodeInboxAPI> api = node.api;
        const QString sessionId = *task->sessionId;
        try {
            const auto remove = [api, sessionId] { api->deleteSession(sessionId); };
            co_await runOnPool(&m_pool, remove);
        } catch (...) {
        }
    }
    if (node.transport.name == u"sftp")
        co_await uploadViaSFTPOrChunks(taskId, path, contentHash, node, force);
    else
        co_await uploadChunked(taskId, path, contentHash, node.api, node.transport, force);
}

QCoro::Task<> ParallelUploadEngine::maybeFinishVideo(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi)
{
    const SyncTask* task = findTask(taskId);
    if (task && (task->status == SyncTaskStatus::success || task->status == SyncTaskStatus::skipped))
        co_await host()->finishAfterVideoUpload(taskId, nodeApi);
}

QCoro::Task<> ParallelUploadEngine::ensureTicket(QString token, SyncProfile profile)
{
    QPointer<ParallelUploadEngine> self(this);
    if (m_ticketInfo && m_ticketInfo->isUsable(m_clock) && m_ticketInfo->fits(profile))
        co_return;
    EngineHost* h = host();
    if (!h)
        throw DirectUnavailable(QStringLiteral("应用未就绪"));
    const std::optional<qint64> nodePk = profile.upload.collector_node_pk;
    const std::optional<QString> incoming = profile.upload.incoming_rel_path;
    const std::optional<QString> category = TicketInfo::requestedCategoryOf(profile);
    std::optional<UploadTicketResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await h->api().uploadTicket(token, nodePk, incoming, category);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const DirectUnavailable&) {
            throw;
        } catch (...) {
        }
        throw DirectUnavailable(QStringLiteral("upload-ticket 获取失败：") + errorText(failure));
    }
    if (!self)
        throw DirectUnavailable(QStringLiteral("应用未就绪"));
    m_ticketInfo = TicketInfo::fromResponse(*response, profile, m_clock);
    const QList<QString> dropped = m_nodeClients.keys();
    m_nodeClients.clear();
    for (const QString& key : dropped)
        m_transports->forget(key);
}

QCoro::Task<NodeContext> ParallelUploadEngine::prepareNode(QString token, SyncProfile profile)
{
    QPointer<ParallelUploadEngine> self(this);
    co_await ensureTicket(token, profile);
    if (!self || !m_ticketInfo)
        throw DirectUnavailable(QStringLiteral("无 upload ticket"));
    const QList<QString> bases = ControlPlaneBases::resolve(*m_ticketInfo, profile);
    if (bases.isEmpty())
        throw DirectUnavailable(QStringLiteral("无控制面地址（需要 ticket.control_url 或 role=control 的 http2 端点）"));

    bool anyClient = false;
    QString lastFailure;
    for (const QString& base : bases) {
        if (isPlainBaseOfRefusedHost(base, m_nodeClients)) {
            anyClient = true;
            lastFailure = base + QStringLiteral("：") + NodeInboxError::pinMismatch().description();
            continue;
        }
        std::shared_ptr<NodeInboxAPI> client = m_nodeClients.value(base);
        if (!client) {
            client = NodeInboxAPI::create(base);
            if (!client)
                continue;
            m_nodeClients.insert(base, client);
        }
        anyClient = true;
        client->setTicket(m_ticketInfo->ticket);

        const auto fetch = [client, base] { return client->fetchCapabilities(base, std::nullopt, 8.0); };
        std::optional<NodeCapabilities> capabilities;
        std::exception_ptr failure;
        try {
            capabilities = co_await runOnPool(&m_pool, fetch);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only a TLS base may drop its pin and ask again: over plain HTTP the retry would go out
        // in clear.
        if (failure && NodeInboxAPI::isTLSOrCancelError(failure) && client->pinDelegate().pinnedFingerprintHex()
            && isHttps(base)) {
            client->pinDelegate().setPinnedFingerprintHex(std::nullopt);
            failure = nullptr;
            try {
                capabilities = co_await runOnPool(&m_pool, fetch);
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (failure) {
            failure = NodeInboxAPI::mapTransportError(failure);
        }
        if (!self)
            throw DirectUnavailable(QStringLiteral("应用未就绪"));
        if (failure) {
            lastFailure = base + QStringLiteral("：") + errorText(failure);
            continue;
        }
        const NodeCapabilities adapted = ControlPlaneBases::adaptCapabilities(*capabilities, base);
        const std::optional<NodeTransport> transport = co_await m_transports->negotiate(base, adapted, client);
        if (!self)
            throw DirectUnavailable(QStringLiteral("应用未就绪"));
        if (!transport) {
            lastFailure = QStringLiteral("无可用传输协议（QUIC/HTTP2/SFTP 均探测失败）");
            continue;
        }
        co_return NodeContext{client, adapted, *transport, base};
    }
    throw DirectUnavailable(anyClient ? lastFailure : QStringLiteral("节点不可达"));
}

void ParallelUploadEngine::bindHttpDebug(const QUuid& taskId, MacSyncAPI& api)
{
    QPointer<ParallelUploadEngine> self(this);
    RequestDiagnostics::bind(api, taskId, [self]() -> EngineHost* { return self ? self->host() : nullptr; });
}

void ParallelUploadEngine::bindHttpDebug(const QUuid& taskId, NodeInboxAPI& api)
{
    QPointer<ParallelUploadEngine> self(this);
    RequestDiagnostics::bind(api, taskId, [self]() -> EngineHost* { return self ? self->host() : nullptr; });
}

} // namespace quillmer
