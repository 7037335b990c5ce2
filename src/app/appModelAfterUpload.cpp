// What follows a delivered video: the ledger entry, the paired cover on the node that took the
// video and on the control plane, the upload-done notification, and the asset look-up.
#include "app/appModel.h"

#include "api/macSyncAPI.h"
#include "app/coverDeliveryTurns.h"
#include "app/taskList.h"
#include "base/clock.h"
#include "base/errorText.h"
#include "base/ownerBoundWait.h"
#include "base/text.h"
#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "platform/mountWork.h"
#include "system/appNotify.h"
#include "system/maskedText.h"
#include "upload/requestDiagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace quillmer {

namespace {

bool videoDelivered(const SyncTask& task)
{
    return task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped;
}

const QString coverStage = QStringLiteral("cover");

// A cover image as the pool read it: whether it could be read at all, its bytes, and the
// failure of the read itself.
// Covers are read a couple at a time for each mount.
constexpr MountWork::Lane coverLane{"covers", 2};

struct CoverRead {
    bool readable = false;
    QByteArray bytes;
    std::optional<QString> error;
};

CoverRead readCover(const QString& path)
{
    CoverRead read;
    if (path.isEmpty() || !QFileInfo(path).isReadable())
        return read;
    read.readable = true;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        read.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        read.error = file.errorString();
    return read;
}

} // namespace

QCoro::Task<> AppModel::finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                               std::optional<QString> sessionToken)
{
    const std::weak_ptr<int> alive = m_alive;
    recordUploadSuccess(taskId);
    co_await uploadPairedCoverDuringSync(taskId, nodeApi, sessionToken);
    if (alive.expired())
        co_return;
    notifyUploadFinishedIfNeeded(taskId);
    refreshDockBadge();
    // A video delivered under a session that has ended since is not looked up under the next one.
    if (sessionToken && accessToken() == sessionToken)
        resolveAssetAfterUpload(taskId, 6);
}

QCoro::Task<> AppModel::uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                                    std::optional<QString> sessionToken)
{
    const SyncTask* task = m_tasks->find(taskId);
    if (!task || !task->hasCover())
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
    // The cover bound to the task now: the user's choice when they made one.
    const std::optional<QString> imagePath = task->coverLocalPath;
    const QString fileName = task->coverFileName.value_or(QStringLiteral("cover.jpg"));
    const QString action = QStringLiteral("同步一并上传封面");
    // Sent as part of the task's upload: the replacement request goes into its log, as the node's
    // requests through `nodeApi` do.
    const std::weak_ptr<int> alive = m_alive;
    RequestDebugHook centreDebug = RequestDiagnostics::hookFor(
        taskId, [alive, this]() -> EngineHost* { return alive.expired() ? nullptr : this; });
    co_await putCoverToServer(taskId, nodeApi, imagePath, fileName, action, sessionToken, std::move(centreDebug));
}

QCoro::Task<> AppModel::putCoverToServer(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                         std::optional<QString> imagePath, QString fileName, QString logAction,
                                         std::optional<QString> sessionToken, RequestDebugHook centreDebug)
{
    const std::weak_ptr<int> alive = m_alive;
    // The control plane hears of the cover only under the session it is sent for.
    const auto inSession = [this, sessionToken] { return sessionToken && accessToken() == sessionToken; };
    while (m_coverTurns->isBusy(taskId)) {
        // Ends too when the turns go with the model, so a waiting delivery never stays suspended.
        OwnerBoundWait turnEnded(m_coverTurns.get(), &CoverDeliveryTurns::ended);
        co_await turnEnded;
        if (alive.expired())
            co_return;
    }
    m_coverTurns->begin(taskId);
    const auto endTurn = qScopeGuard([this, alive, taskId] {
        if (!alive.expired())
            m_coverTurns->end(taskId);
    });

    const auto fail = [this, taskId](const QString& error) {
        commitAndRefresh(taskId, [error](SyncTask& t) {
            t.coverStatus = CoverAssetStatus::failed;
            t.coverError = error;
        });
    };
    // The texts name the cover this delivery was given, which the task may no longer hold (the
    // user chose another meanwhile): the lines keep its names beside the task's.
    const auto note = [this, taskId, imagePath, fileName](const QString& code, const QString& message) {
        const SyncTask* task = m_tasks->find(taskId);
        if (!task)
            return;
        QList<WrittenName> names = textNamesOf(*task);
        if (imagePath)
            names.append({{}, *imagePath, WrittenName::Kind::filePath});
        names.append({{}, fileName, WrittenName::Kind::file});
        appendLog(taskId, coverStage, code, message, names);
    };

    // The image is looked at and read on MountWork's threads, so a cover on a slow or stalled
    // mount holds up neither the window nor other work (one whose mount does not answer is not
    // readable); what it found is then taken in the order the checks always ran.
    const QString path = imagePath.value_or(QString());
    auto read = [path] { return readCover(path); };
    const QStringList paths{path};
    const std::optional<CoverRead> found = co_await MountWork::await(coverLane, paths, read);
    const CoverRead cover = found.value_or(CoverRead());
    if (alive.expired())
        co_return;

    if (!imagePath || !cover.readable) {
        fail(QStringLiteral("封面文件不可读"));
        note(QStringLiteral("cover_missing"), logAction + QStringLiteral("失败：文件不可读"));
        co_return;
    }
    const SyncTask* task = m_tasks->find(taskId);
    const QString hash = task ? task->contentHash.value_or(QString()) : QString();
    if (hash.isEmpty()) {
        fail(QStringLiteral("缺少 content_hash，请先完成视频上传"));
        co_return;
    }
    commitAndRefresh(taskId, [](SyncTask& t) {
        t.coverStatus = CoverAssetStatus::uploading;
        t.coverError.reset();
    });
    note(QStringLiteral("cover_upload"), logAction + QStringLiteral("：") + fileName);

    const QByteArray& image = cover.bytes;
    if (cover.error) {
        const QString error = *cover.error;
        fail(error);
        note(QStringLiteral("cover_failed"), logAction + QStringLiteral("失败：") + error);
        if (inSession())
            reportTaskMilestone(taskId, QStringLiteral("cover_failed"), error);
        co_return;
    }
    const QString size = text::fileSize(image.size());

    // The node first: its client blocks, so the call runs on the pool.
    bool nodeTookIt = false;
    if (nodeApi) {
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
            note(QStringLiteral("cover_node_fail"), QStringLiteral("节点封面失败：") + errorText(failure));
        } else {
            note(QStringLiteral("cover_node_ok"), logAction + QStringLiteral("·节点已写入 · ") + size);
            nodeTookIt = true;
        }
    }

    // Then the control plane, whatever the node said.
    std::optional<QString> centreResult;
    if (inSession()) {
        const QString bearer = *sessionToken;
        std::optional<CoverReplaceResponse> reply;
        std::exception_ptr failure;
        try {
            reply = co_await m_api->replaceCoverOnCenter(bearer, hash, fileName, image, centreDebug);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        if (reply) {
            const QString result = reply->result.value_or(QStringLiteral("ok"));
            const QString centreText = reply->asset_no && !reply->asset_no->isEmpty()
                ? QString(QStringLiteral("asset=") + *reply->asset_no + QStringLiteral(" · ") + result)
                : result;
            note(QStringLiteral("cover_center_ok"), logAction + QStringLiteral("·中央：") + centreText);
            if (reply->asset_id) {
                const CoverReplaceResponse r = *reply;
                const QDateTime now = m_env.clock->now();
                commitAndRefresh(taskId, [r, now](SyncTask& t) {
                    t.assetId = r.asset_id;
                    t.assetNo = r.asset_no;
                    if (r.redistributed && !r.redistributed->isEmpty()) {
                        t.distributeConsumers = r.redistributed;
                        t.distributeSummary = QString(QStringList(*r.redistributed).join(QStringLiteral(" · "))
                                                      + QStringLiteral("(封面重推)"));
                    }
                    t.resolvedAt = now;
                });
            } else if (inSession()) {
                resolveAssetAfterUpload(taskId, 4);
            }
            centreResult = result;
        } else {
            const QString error = errorText(failure);
            note(QStringLiteral("cover_center_fail"), QStringLiteral("中央换封面失败：") + error);
            if (!nodeTookIt) {
                fail(error);
                note(QStringLiteral("cover_failed"), logAction + QStringLiteral("失败：节点与中央均未成功"));
                co_return;
            }
        }
    } else if (!nodeTookIt) {
        const QString error = QStringLiteral("无节点连接且未打中央换封面");
        fail(error);
        note(QStringLiteral("cover_failed"), logAction + QStringLiteral("失败：") + error);
        co_return;
    }

    commitAndRefresh(taskId, [](SyncTask& t) {
        t.coverStatus = CoverAssetStatus::success;
        t.coverError.reset();
    });
    QStringList sides;
    if (nodeTookIt)
        sides << QStringLiteral("节点");
    if (centreResult)
        sides << QString(QStringLiteral("中央(") + *centreResult + u')');
    const QString summary = sides.join(u'+');
    note(QStringLiteral("cover_ok"), logAction + QStringLiteral("完成 · ") + size + QStringLiteral(" · ") + summary);
    const QString event = logAction.contains(QStringLiteral("修改")) ? QStringLiteral("cover_replace")
                                                                     : QStringLiteral("cover_ok");
    if (inSession())
        reportTaskMilestone(taskId, event, summary);
    recordUploadSuccess(taskId);
}

void AppModel::notifyUploadFinishedIfNeeded(const QUuid& taskId)
{
    if (!AppNotify::notifyOnUploadComplete(m_env.notify))
        return;
    const SyncTask* task = m_tasks->find(taskId);
    if (!task || !videoDelivered(*task))
        return;
    std::optional<QString> detail;
    if (task->hasCover() && task->includeCover && task->coverStatus == CoverAssetStatus::success) {
        detail = QStringLiteral("视频 + 封面");
    } else if (task->hasCover() && task->includeCover && task->coverStatus == CoverAssetStatus::failed) {
        // The reason may name the user's files, which privacy mode masks.
        const QString reason = task->coverError.value_or(QStringLiteral("未知错误"));
        detail = QStringLiteral("视频已完成，封面失败：")
            + (defaults().boolean(AppNotify::privacyModeKey).value_or(false)
                   ? maskedIn(reason, privateNamesOf(*task, m_folders))
                   : reason);
    } else if (task->hasCover() && task->includeCover
               && (task->coverStatus == CoverAssetStatus::pending
                   || task->coverStatus == CoverAssetStatus::uploading)) {
        return; // the cover is still on its way; its own end announces the upload
    } else if (task->hasCover() && task->coverStatus == CoverAssetStatus::skipped) {
        detail = QStringLiteral("视频（封面已跳过）");
    } else if (task->status == SyncTaskStatus::skipped) {
        detail = QStringLiteral("秒传");
    }
    AppNotify::postUploadComplete(task->fileName, detail, m_env.notify);
}

} // namespace quillmer
