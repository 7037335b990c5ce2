// Asset resolution: which published asset a delivered video became, asked of the control plane
// by content hash, and the label a local file shows for it.
#include "app/appModel.h"

#include "api/macSyncAPI.h"
#include "app/assetResolution.h"
#include "app/taskList.h"
#include "app/uploadLedger.h"
#include "base/clock.h"
#include "base/errorText.h"
#include "model/resolvedAsset.h"
#include "upload/waitClock.h"

#include <algorithm>

namespace quillmer {

namespace {

const QString resolveStage = QStringLiteral("resolve");

} // namespace

// Starts the background look-up once a video or its cover has been delivered. It does nothing
// without a session, without a content hash to ask by, or when the task already has an asset id,
// so calling it again for a resolved task costs no request.
void AppModel::resolveAssetAfterUpload(const QUuid& taskId, int attempts)
{
    const std::optional<QString> token = accessToken();
    const SyncTask* task = m_tasks->find(taskId);
    if (!token || !task || !task->contentHash || task->contentHash->isEmpty() || task->assetId)
        return;
    // A count of zero or less sends no request and goes straight to the closing log line, so
    // lookUpAsset is entered with at least one attempt.
    if (attempts <= 0) {
        appendLog(taskId, resolveStage, QStringLiteral("asset_still_pending"),
                  QStringLiteral("多次对账仍未入库，可在详情点「重新对账」"));
        return;
    }
    // Runs on by itself; nothing waits for it or stops it (not even a sign-out: it keeps the
    // token it started with).
    lookUpAsset(taskId, *token, *task->contentHash, attempts);
}

// Asks by hash up to `attempts` times, waiting between tries, and stops at the first answer that
// says found. The arguments are taken by value because the coroutine outlives the caller's
// references.
QCoro::Task<> AppModel::lookUpAsset(QUuid taskId, QString token, QString hash, int attempts)
{
    // Taken before the first suspension: after each co_await it must be checked before any member
    // is touched, since the model may have been destroyed meanwhile.
    const std::weak_ptr<int> alive = m_alive;
    // The token goes only to the address that issued it; a sign-out alone does not end the
    // look-up, which goes on with the token it started with.
    const QString base = m_api->baseURLString();
    for (int i = 0;;) {
        std::optional<AssetByHashResponse> answer;
        std::exception_ptr failure;
        try {
            answer = co_await m_api->fetchAssetByHash(token, hash);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        if (answer && AssetResolution::saysFound(*answer)) {
            applyAssetResolve(taskId, *answer);
            co_return;
        }
        // Written only when the first request was answered. If that one failed, later pending
        // answers stay out of the log until the closing line.
        if (answer && i == 0)
            appendLog(taskId, resolveStage, QStringLiteral("asset_pending"),
                      QStringLiteral("中央尚未入库，稍后自动对账…"));
        // Failures before the last attempt are retried without a log line. A failure on the last
        // one is logged here, followed by the asset_still_pending line below.
        if (!answer && i == attempts - 1)
            appendLog(taskId, resolveStage, QStringLiteral("asset_resolve_fail"),
                      QStringLiteral("对账失败：") + errorText(failure));
        ++i;
        if (i >= attempts) {
            appendLog(taskId, resolveStage, QStringLiteral("asset_still_pending"),
                      QStringLiteral("多次对账仍未入库，可在详情点「重新对账」"));
            co_return;
        }
        // `i` was already raised, so the waits run 20, 32, 44, 56, 68, 80 and then stay at 90. Six
        // attempts have five waits, 20 to 68, as none follows the last attempt.
        const double wait = std::min(8.0 + 12.0 * i, 90.0);
        // Ends early when the model goes, so the look-up ends with it.
        QObject* owner = this;
        co_await m_env.waitClock->sleepAsync(wait, owner);
        // A changed base address ends the look-up silently, without the asset_still_pending line.
        if (alive.expired() || m_api->baseURLString() != base)
            co_return;
    }
}

// Shared by the background look-up and resolveAssetNow. The task is committed before
// recordUploadSuccess, so the ledger step runs with the asset fields already in place.
void AppModel::applyAssetResolve(const QUuid& taskId, const AssetByHashResponse& answer)
{
    if (!AssetResolution::carriesAsset(answer))
        return;
    const ResolvedAssetFields fields = AssetResolution::fieldsOf(answer, m_env.clock->now());
    commitAndRefresh(taskId, [&fields](SyncTask& t) { ResolvedAsset::copy(fields, t); });
    recordUploadSuccess(taskId);
    // Fetched after the commit, so the names come from the updated task. If the task is gone, only
    // the log line is dropped.
    const SyncTask* task = m_tasks->find(taskId);
    if (!task)
        return;
    // The series is titled after what the session sent, the folder's name unless the user named
    // it: the line writes the user's name the control plane handed back.
    QList<WrittenName> names = textNamesOf(*task);
    if (fields.seriesTitle && !fields.seriesTitle->isEmpty())
        names.append({{}, *fields.seriesTitle, WrittenName::Kind::folder});
    appendLog(taskId, resolveStage, QStringLiteral("asset_linked"),
              AssetResolution::linkedMessage(answer, *fields.distributeSummary), names);
}

// One request on demand, with no retry. A returned text is the reason nothing was linked; nullopt
// means the answer said found, or the model went away during the request.
QCoro::Task<std::optional<QString>> AppModel::resolveAssetNow(QUuid taskId)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<QString> token = accessToken();
    if (!token)
        co_return QStringLiteral("未登录");
    const SyncTask* task = m_tasks->find(taskId);
    if (!task || !task->contentHash || task->contentHash->isEmpty())
        co_return QStringLiteral("缺少 content_hash");
    const QString bearer = *token;
    // Copied before the request, because the task pointer may not stay valid across the
    // suspension.
    const QString hash = *task->contentHash;
    AssetByHashResponse answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_api->fetchAssetByHash(bearer, hash);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before `alive` because returning the error text uses no member of the model.
    if (failure)
        co_return errorText(failure);
    if (alive.expired())
        co_return std::nullopt;
    if (AssetResolution::saysFound(answer)) {
        applyAssetResolve(taskId, answer);
        co_return std::nullopt;
    }
    appendLog(taskId, resolveStage, QStringLiteral("asset_pending"), QStringLiteral("中央尚未入库"));
    co_return answer.message.value_or(QStringLiteral("尚未入库"));
}

// A file that has a task is resolved through it, even when that task lacks a hash and the result
// is an error. The ledger is used only for files with no task.
QCoro::Task<std::optional<QString>> AppModel::resolveAssetForLocalPath(QUuid folderId, QString path)
{
    const std::weak_ptr<int> alive = m_alive;
    if (const SyncTask* task = m_tasks->findFile(folderId, path)) {
        const QUuid taskId = task->id;
        co_return co_await resolveAssetNow(taskId);
    }
    const std::optional<QString> token = accessToken();
    if (!token)
        co_return QStringLiteral("未登录");
    const LocalUploadRecord* record = m_ledger->findFile(folderId, path);
    if (!record || record->contentHash.isEmpty())
        co_return QStringLiteral("无台账 hash");
    // The id is kept instead of the record pointer, so the record is found again after the
    // request, when the ledger may have changed.
    const QString recordId = record->id;
    const QString bearer = *token;
    const QString hash = record->contentHash;
    AssetByHashResponse answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_api->fetchAssetByHash(bearer, hash);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return errorText(failure);
    if (alive.expired())
        co_return std::nullopt;
    if (!AssetResolution::carriesAsset(answer))
        co_return answer.message.value_or(QStringLiteral("尚未入库"));
    const ResolvedAssetFields fields = AssetResolution::fieldsOf(answer, m_env.clock->now());
    // The signal goes out only when the ledger reports the change as made.
    if (m_ledger->change(recordId, [&fields](LocalUploadRecord& r) { ResolvedAsset::copy(fields, r); }))
        emit uploadRecordsChanged();
    co_return std::nullopt;
}

// Reads stored fields only and sends no request. The task's label wins; a task that yields none
// falls through to the ledger record.
std::optional<QString> AppModel::localAssetResolveLabel(const QString& path, const std::optional<QUuid>& folderId) const
{
    if (!folderId)
        return std::nullopt;
    if (const SyncTask* task = m_tasks->findFile(*folderId, path)) {
        if (const auto label = AssetResolution::label(task->assetNo, task->distributeSummary))
            return label;
    }
    if (const LocalUploadRecord* record = m_ledger->findFile(*folderId, path))
        return AssetResolution::label(record->assetNo, record->distributeSummary);
    return std::nullopt;
}

} // namespace quillmer
