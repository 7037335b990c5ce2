/*
 * Uploads the host's tasks one after another and passes node requests on to the directory it
 * shares with those uploads. kick() starts the loop unless it is already running; each turn reads
 * the host afresh, picks a task, bundles token, profile and concurrency into a session, and awaits
 * that upload before picking again. When the host, token, profile or a task is missing, the loop
 * emits idle() and rests until the next kick(). Pool and rate limiter are the engine's own and
 * reach each upload as raw pointers.
 */
#include "upload/parallelUploadEngine.h"

#include "base/poolShutdown.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "upload/engineHost.h"
#include "upload/nodeDirectory.h"
#include "upload/sftpDelivery.h"
#include "upload/taskHandle.h"
#include "upload/taskTextNames.h"
#include "upload/taskUpload.h"

#include <QTimer>

#include <algorithm>

namespace quillmer {

namespace {

// The states of a started upload count as well as waiting, so a task whose run ended part-way in
// one of them is picked again.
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

// Matches ended tasks that isEligible() turns away, so a cover still pending can get a run of its
// own.
bool hasPendingCover(const SyncTask& task)
{
    return (task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped) && task.coverLocalPath
        && !task.coverLocalPath->isEmpty() && task.includeCover && task.coverStatus == CoverAssetStatus::pending;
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
    , m_pool(std::make_unique<QThreadPool>())
    , m_rateLimiter(std::make_unique<UploadRateLimiter>(waitClock))
    , m_nodes(new NodeDirectory([this] { return this->host(); }, transports, m_pool.get(), clock, this))
    , m_sftp(new SftpDelivery([this] { return this->host(); }, waitClock, this))
{
    m_pool->setMaxThreadCount(16);
    applyLocalLimits();
}

ParallelUploadEngine::~ParallelUploadEngine()
{
    // m_current does not own the upload: the lock succeeds only while something else, such as the
    // suspended loop, still holds it.
    if (const std::shared_ptr<TaskUpload> current = m_current.lock())
        current->cancel();
    if (!PoolShutdown::end(std::move(m_pool)))
        // A chunk job blocked in a file system that stops answering still holds the limiter.
        (void)m_rateLimiter.release();
}

// Null once m_hostObject is gone, so the result must be checked and fetched again after a
// suspension.
EngineHost* ParallelUploadEngine::host() const
{
    return m_hostObject ? m_host : nullptr;
}

bool ParallelUploadEngine::isPaused(const QUuid& taskId) const
{
    EngineHost* h = host();
    const SyncTask* task = h ? TaskHandle::find(h->tasks(), taskId) : nullptr;
    return task && task->paused;
}

void ParallelUploadEngine::applyLocalLimits()
{
    if (EngineHost* h = host())
        m_rateLimiter->setRate(h->effectiveSpeedLimitBps());
}

QCoro::Task<NodeContext> ParallelUploadEngine::prepareNode(QString token, SyncProfile profile)
{
    return m_nodes->prepareNode(std::move(token), std::move(profile));
}

QCoro::Task<LinkProbeReport> ParallelUploadEngine::probeAllLinks(QString token, SyncProfile profile)
{
    return m_nodes->probeAllLinks(std::move(token), std::move(profile));
}

QCoro::Task<> ParallelUploadEngine::fetchServerLog(QUuid taskId, QString sessionId)
{
    return m_nodes->fetchServerLog(taskId, std::move(sessionId));
}

void ParallelUploadEngine::forgetSession()
{
    m_nodes->forgetSession();
}

void ParallelUploadEngine::setRsyncProgram(const QString& path)
{
    m_sftp->setRsyncProgram(path);
}

void ParallelUploadEngine::setNodeCarrier(std::function<std::shared_ptr<NodeCarrier>()> make)
{
    m_nodes->setNodeCarrier(std::move(make));
}

void ParallelUploadEngine::kick()
{
    // Noted even while the loop runs: a kick arriving during its search for a task makes it search
    // once more instead of stopping.
    m_wakeRequested = true;
    if (m_running)
        return;
    // Set here, not in loop(), so a second kick before the timer fires cannot start another loop.
    m_running = true;
    // The loop starts as a task of its own on the next turn of the event loop: the caller (the
    // model, at the end of many of its operations) sees no task change before kick() returns.
    QTimer::singleShot(0, this, [this] { loop(); });
}

// Each pass keeps list order: with A waiting, B waiting and forced, and C finished with a pending
// cover, the picks are B, then A, then C.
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
    const QPointer<ParallelUploadEngine> self(this);
    const UploadServices services{m_pool.get(), m_rateLimiter.get(), &m_waitClock, &m_clock,
                                  m_nodes,      m_transports,        m_sftp};
    // Goes through the guarded pointer because a task handle may outlive the engine; it then gets
    // null.
    const HostAccess hostAccess = [self]() -> EngineHost* { return self ? self->host() : nullptr; };
    // A host that throws while it is read stops the loop; the next kick tries again.
    try {
        applyLocalLimits();
    } catch (...) {
    }
    for (;;) {
        std::shared_ptr<TaskUpload> upload;
        try {
            EngineHost* h = host();
            if (!h)
                break;
            // Cleared before the host is read, so a later true means a kick came during this very
            // search.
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
            const QList<SyncFolder>& folders = h->folders();
            // The iterator points into the host's own list, so it is used only before the co_await
            // below; a task without a matching folder passes null on.
            const auto folder = std::find_if(folders.begin(), folders.end(),
                                             [&](const SyncFolder& f) { return f.id == task->folderId; });
            const std::optional<SyncProfile> profile = h->effectiveProfile(folder == folders.end() ? nullptr
                                                                                                   : &*folder);
            if (!profile)
                break;
            TaskSession session{.token = *token, .profile = *profile, .maxConcurrency = h->effectiveMaxConcurrency()};
            // The task's texts are built from it as picked: its lines keep its names as they are now.
            const QList<WrittenName> names = taskTextNames(*task, folder == folders.end() ? nullptr : &*folder);
            upload = std::make_shared<TaskUpload>(*task, std::move(session),
                                                  TaskHandle(hostAccess, task->id, *token, names), services);
        } catch (...) {
            // Leaves by the common exit, which clears m_running; otherwise every later kick would
            // return early.
            break;
        }
        m_current = upload;
        co_await upload->run();
        // The engine may have been destroyed during the upload, so not even m_running or the
        // signal may be touched.
        if (!self)
            co_return;
    }
    // Cleared before the signal, so a slot that calls kick() directly starts a new loop.
    m_running = false;
    emit idle();
}

} // namespace quillmer
