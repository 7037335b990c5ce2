// Delivery over the node's "sftp" transport (rsync over ssh), with the fall-back to HTTP/2 chunks.
#include "upload/parallelUploadEngine.h"

#include "base/text.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "upload/engineHost.h"
#include "upload/poolTask.h"
#include "upload/sftpDelivery.h"
#include "upload/transportChooser.h"

namespace quillmer {

void ParallelUploadEngine::setRsyncProgram(const QString& path)
{
    m_sftp->setRsyncProgram(path);
}

// Returns true when the caller has nothing more to do and false when it should try another
// transport. A missing host or task counts as true, so no fall-back starts for an upload that no
// longer exists.
QCoro::Task<bool> ParallelUploadEngine::uploadViaSFTP(QUuid taskId, QString path, QString contentHash,
                                                      NodeContext node, bool force)
{
    EngineHost* h = host();
    const SyncTask* found = findTask(taskId);
    if (!h || !found)
        co_return true;
    const SyncTask task = *found;
    const SyncFolder* folder = findFolder(task.folderId);

    const std::optional<QString> category = sessionCategory(h, folder);
    const QMap<QString, QString> meta = sessionMeta(task, folder);

    // The delivery is this engine's child: its hooks run only while the engine exists.
    const std::shared_ptr<NodeInboxAPI> client = node.api;
    // Taken as a plain pointer so that the lambda below copies it instead of capturing the engine.
    QThreadPool* pool = &m_pool;
    const qint64 sizeBytes = task.sizeBytes;
    const QString fileName = task.fileName;
    SftpDelivery::Job job;
    job.taskId = taskId;
    job.localPath = path;
    job.transport = node.transport;
    job.force = force;
    // Everything is captured by value because the request runs on a pool thread, where neither the
    // task in the model nor this coroutine's locals should be read.
    job.openSession = [=] {
        const auto create = [=] {
            return client->createSession(contentHash, sizeBytes, fileName, std::nullopt, QStringLiteral("sftp"), 1,
                                         force, category, meta);
        };
        return runOnPool(pool, create);
    };
    // The session id is a parameter because it is known only after the delivery has opened the
    // session.
    job.complete = [this, taskId, client, sizeBytes](QString sessionId) {
        return finalize(taskId, sessionId, client, sizeBytes);
    };
    co_return co_await m_sftp->deliver(std::move(job));
}

// Tries SFTP first and sends the file again as chunks when that returns false. With "sftp" and
// "http2" offered, the failure is logged and the http2 entry is used; with "sftp" alone, the same
// log line is followed by an exception.
QCoro::Task<> ParallelUploadEngine::uploadViaSFTPOrChunks(QUuid taskId, QString path, QString contentHash,
                                                          NodeContext node, bool force)
{
    QPointer<ParallelUploadEngine> self(this);
    if (co_await uploadViaSFTP(taskId, path, contentHash, node, force))
        co_return;
    EngineHost* h = host();
    if (!self || !h)
        co_return;
    h->appendLog(taskId, QStringLiteral("negotiate"), QStringLiteral("downgrade"),
                 QStringLiteral("SFTP 传输失败，降级 HTTP/2 分片重传"));
    // Comes before the search for http2, so the endpoint is forgotten even when the throw below
    // ends the upload.
    m_transports->forget(node.endpointKey);
    // A node that lists no transports is treated as offering an empty list, which leads to the
    // throw.
    const QList<NodeTransport> offered = node.capabilities.transports.value_or(QList<NodeTransport>{});
    const auto http2 = std::find_if(offered.begin(), offered.end(),
                                    [](const NodeTransport& t) { return t.name == u"http2"; });
    if (http2 == offered.end())
        throw NodeInboxError::message(QStringLiteral("SFTP 传输失败，且节点无 http2 传输可降级"));
    // The caller's force flag is passed on because the SFTP attempt may already have cleared the
    // one stored in the task.
    co_await uploadChunked(taskId, path, contentHash, node.api, *http2, force);
}

} // namespace quillmer
