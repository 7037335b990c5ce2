// The user gives a task a cover of their own choosing: it is bound to the task for good (a scan
// no longer pairs another image), and sent at once when the video is already delivered.
#include "app/appModel.h"

#include "app/taskList.h"
#include "base/errorText.h"
#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "platform/mountWork.h"
#include "upload/parallelUploadEngine.h"

#include <QFileInfo>

namespace quillmer {
namespace {

// Looks at the picked image away from the calling thread, records it on the task, then either
// leaves it for the next upload of the video or sends it now. The result is an error text, or
// nothing, both on success and when the model went away during a wait. Each wait is followed by a
// test of the liveness token before a member is touched, and the task is found again by id instead
// of being held by pointer across a wait.
constexpr MountWork::Lane coverPickLane{"cover picks", 1};

} // namespace

QCoro::Task<std::optional<QString>> AppModel::replaceCover(QUuid taskId, QString imagePath)
{
    const std::weak_ptr<int> alive = m_alive;
    // The image is looked at in MountWork's lane of its mount; its size, or none when it is no
    // readable file or its mount does not answer.
    auto look = [imagePath]() -> std::optional<qint64> {
        const QFileInfo image(imagePath);
        if (!image.isFile() || !image.isReadable())
            return std::nullopt;
        return image.size();
    };
    const MountWork::Lane lane = coverPickLane;
    const QStringList paths{imagePath};
    const std::optional<std::optional<qint64>> answer = co_await MountWork::await(lane, paths, look);
    if (alive.expired())
        co_return std::nullopt;
    // A mount that gives no answer leaves the outer optional empty, an unreadable file the inner
    // one; both end in the same message. A readable file of 0 bytes passes, since only absence is
    // tested.
    const std::optional<qint64> looked = answer.value_or(std::nullopt);
    if (!looked)
        co_return QStringLiteral("无法读取所选图片");
    // The task may have been removed while the image was being looked at.
    if (!m_tasks->find(taskId))
        co_return QStringLiteral("任务不存在");

    const QString fileName = QFileInfo(imagePath).fileName();
    const qint64 size = *looked;
    commitAndRefresh(taskId, [imagePath, fileName, size](SyncTask& t) {
        t.coverLocalPath = imagePath;
        t.coverFileName = fileName;
        t.coverSizeBytes = size;
        t.includeCover = true;
        t.coverChosenByUser = true;
        // The outcome of an earlier cover is dropped here, because the end of this method reads
        // these two fields to learn how the sending went.
        t.coverStatus = CoverAssetStatus::pending;
        t.coverError.reset();
    });
    const QString cover = QStringLiteral("cover");
    appendLog(taskId, cover, QStringLiteral("cover_replace_pick"), QStringLiteral("修改封面：已选 ") + fileName);

    // Being finished is not enough: a task with status success but no content hash counts as
    // undelivered, and its cover is queued.
    const SyncTask* task = m_tasks->find(taskId);
    const bool delivered = task && (task->status == SyncTaskStatus::success || task->status == SyncTaskStatus::skipped)
        && task->contentHash && !task->contentHash->isEmpty();
    if (!delivered) {
        appendLog(taskId, cover, QStringLiteral("cover_replace_queued"),
                  QStringLiteral("视频尚未上传完成，封面将随下次同步一并上传"));
        co_return std::nullopt;
    }

    // Puts the failure on the task and hands back the same text, so the task and the caller report
    // the same reason.
    const auto failWith = [this, taskId](const QString& error) {
        commitAndRefresh(taskId, [error](SyncTask& t) {
            t.coverStatus = CoverAssetStatus::failed;
            t.coverError = error;
        });
        return error;
    };
    const std::optional<QString> token = accessToken();
    if (!token || !m_engine)
        co_return failWith(QStringLiteral("未登录或上传引擎未就绪"));
    const std::optional<SyncProfile> profile = effectiveProfile(findFolder(task->folderId));
    if (!profile)
        co_return failWith(QStringLiteral("未拉取上传配置"));

    const QString bearer = *token;
    const SyncProfile target = *profile;
    std::shared_ptr<NodeInboxAPI> nodeApi;
    // The exception is kept for later because logging it touches the model, which must first be
    // known to be alive. The failure is not final: nodeApi stays null and the cover is still sent.
    std::exception_ptr unavailable;
    try {
        const NodeContext node = co_await m_engine->prepareNode(bearer, target);
        nodeApi = node.api;
    } catch (...) {
        unavailable = std::current_exception();
    }
    if (alive.expired())
        co_return std::nullopt;
    if (unavailable)
        appendLog(taskId, cover, QStringLiteral("cover_node_skip"),
                  QStringLiteral("节点直连暂不可用，改走中央换封面：") + errorText(unavailable));
    const std::optional<QString> path = imagePath;
    const QString action = QStringLiteral("修改封面");
    const std::optional<QString> session = bearer;
    co_await putCoverToServer(taskId, nodeApi, path, fileName, action, session);
    if (alive.expired())
        co_return std::nullopt;

    // The outcome is read from the task. One removed in the meantime yields no error.
    const SyncTask* after = m_tasks->find(taskId);
    if (after && after->coverStatus == CoverAssetStatus::failed && after->coverError && !after->coverError->isEmpty())
        co_return *after->coverError;
    co_return std::nullopt;
}

} // namespace quillmer
