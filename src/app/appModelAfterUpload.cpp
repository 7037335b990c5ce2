// What follows a delivered video: the ledger entry, the paired cover on the node that took the
// video, and the upload-done notice.
#include "app/appModel.h"

#include "app/taskList.h"
#include "node/nodeInboxAPI.h"
#include "upload/errorText.h"
#include "upload/poolTask.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace quillmer {

namespace {

bool hasCover(const SyncTask& task)
{
    return task.coverLocalPath && !task.coverLocalPath->isEmpty();
}

const QString coverStage = QStringLiteral("cover");

} // namespace

QCoro::Task<> AppModel::finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi)
{
    const std::weak_ptr<int> alive = m_alive;
    recordUploadSuccess(taskId);
    co_await uploadPairedCoverDuringSync(taskId, nodeApi);
    if (alive.expired())
        co_return;
    notifyUploadFinishedIfNeeded(taskId);
    refreshDockBadge();
}

QCoro::Task<> AppModel::uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi)
{
    const SyncTask* task = m_tasks->find(taskId);
    if (!task || !hasCover(*task))
        co_return;
    if (!task->includeCover) {
        commitAndRefresh(taskId, [](SyncTask& t) {
            if (t.coverStatus != CoverAssetStatus::success) {
                t.coverStatus = CoverAssetStatus::skipped;
                t.coverError = QStringLiteral("用户未勾选封面");
            }
        });
        appendLog(taskId, coverStage, QStringLiteral("cover_deselected"), QStringLiteral("未勾选封面，跳过"));
        recordUploadSuccess(taskId);
        co_return;
    }
    if (task->coverStatus == CoverAssetStatus::success) {
        recordUploadSuccess(taskId);
        co_return;
    }

    const QString action = QStringLiteral("同步一并上传封面");
    const QString imagePath = *task->coverLocalPath;
    const QString fileName = task->coverFileName.value_or(QStringLiteral("cover.jpg"));
    const auto fail = [this, taskId](const QString& error) {
        commitAndRefresh(taskId, [error](SyncTask& t) {
            t.coverStatus = CoverAssetStatus::failed;
            t.coverError = error;
        });
    };
    if (!QFileInfo(imagePath).isReadable()) {
        fail(QStringLiteral("封面文件不可读"));
        appendLog(taskId, coverStage, QStringLiteral("cover_missing"), action + QStringLiteral("失败：文件不可读"));
        co_return;
    }
    const QString hash = task->contentHash.value_or(QString());
    if (hash.isEmpty()) {
        fail(QStringLiteral("缺少 content_hash，请先完成视频上传"));
        co_return;
    }
    commitAndRefresh(taskId, [](SyncTask& t) {
        t.coverStatus = CoverAssetStatus::uploading;
        t.coverError.reset();
    });
    appendLog(taskId, coverStage, QStringLiteral("cover_upload"), action + QStringLiteral("：") + fileName);

    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString error = file.errorString();
        fail(error);
        appendLog(taskId, coverStage, QStringLiteral("cover_failed"), action + QStringLiteral("失败：") + error);
        reportTaskMilestone(taskId, QStringLiteral("cover_failed"), error);
        co_return;
    }
    const QByteArray image = file.readAll();
    const QString sizeText = QLocale::system().formattedDataSize(image.size());

    if (!nodeApi) {
        const QString error = QStringLiteral("无节点连接且未打中央换封面");
        fail(error);
        appendLog(taskId, coverStage, QStringLiteral("cover_failed"), action + QStringLiteral("失败：") + error);
        co_return;
    }
    // The node client blocks: it runs on the pool and the model is looked at again afterwards.
    const std::weak_ptr<int> alive = m_alive;
    const auto send = [nodeApi, hash, image, fileName] { nodeApi->uploadCover(hash, image, fileName); };
    std::exception_ptr failure;
    try {
        co_await runOnPool(QThreadPool::globalInstance(), send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        const QString error = errorText(failure);
        appendLog(taskId, coverStage, QStringLiteral("cover_node_fail"), QStringLiteral("节点封面失败：") + error);
        fail(error);
        appendLog(taskId, coverStage, QStringLiteral("cover_failed"), action + QStringLiteral("失败：") + error);
        reportTaskMilestone(taskId, QStringLiteral("cover_failed"), error);
        co_return;
    }
    appendLog(taskId, coverStage, QStringLiteral("cover_node_ok"), action + QStringLiteral("·节点已写入 · ") + sizeText);
    commitAndRefresh(taskId, [](SyncTask& t) {
        t.coverStatus = CoverAssetStatus::success;
        t.coverError.reset();
    });
    const QString summary = QStringLiteral("节点");
    appendLog(taskId, coverStage, QStringLiteral("cover_ok"), action + QStringLiteral("完成 · ") + sizeText
                                                                    + QStringLiteral(" · ") + summary);
    reportTaskMilestone(taskId, QStringLiteral("cover_ok"), summary);
    recordUploadSuccess(taskId);
}

void AppModel::notifyUploadFinishedIfNeeded(const QUuid& taskId)
{
    if (!notifyOnUploadComplete() || !m_env.hooks.uploadFinished)
        return;
    const SyncTask* task = m_tasks->find(taskId);
    if (!task || (task->status != SyncTaskStatus::success && task->status != SyncTaskStatus::skipped))
        return;
    if (hasCover(*task) && task->includeCover
        && (task->coverStatus == CoverAssetStatus::pending || task->coverStatus == CoverAssetStatus::uploading))
        return;
    m_env.hooks.uploadFinished(*task);
}

} // namespace quillmer
