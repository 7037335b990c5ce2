/*
 * Turns a task's fields into the texts of its detail view and decides which cover and recheck
 * actions it offers. Each function works only from its arguments and keeps no state, so the calls
 * can come in any order. Absent values mostly become a dash, while an empty optional tells the
 * caller that there is nothing to show.
 */
#include "ui/tasks/taskDetailText.h"

#include "base/text.h"
#include "model/syncContentCategory.h"

namespace quillmer::TaskDetailText {

QString serverStageText(const std::optional<QString>& stage)
{
    if (!stage)
        return QStringLiteral("—");
    if (*stage == QLatin1String("verify"))
        return QStringLiteral("校验中");
    if (*stage == QLatin1String("move"))
        return QStringLiteral("落盘中");
    if (*stage == QLatin1String("enqueue"))
        return QStringLiteral("入队中");
    if (*stage == QLatin1String("transfer"))
        return QStringLiteral("传输中");
    // A stage not known here is shown as it came, so a new one stays visible.
    return *stage;
}

QString byteSize(qint64 bytes)
{
    return text::fileSize(bytes);
}

std::optional<qint64> chunkTotal(const SyncTask& task)
{
    // This also keeps the division below from dividing by zero.
    if (!task.chunkSize || *task.chunkSize < 1)
        return std::nullopt;
    // A negative size counts as 0 and gives 0 chunks. With a size of 10 and chunks of 4 the result
    // is 10 / 4 = 2, plus 1 for the remainder, so 3.
    const qint64 size = std::max<qint64>(task.sizeBytes, 0);
    const qint64 chunk = *task.chunkSize;
    // Rounded up without adding first, so a size near the largest integer cannot overflow.
    return size / chunk + (size % chunk != 0 ? 1 : 0);
}

QString chunkText(const SyncTask& task)
{
    const std::optional<qint64> total = chunkTotal(task);
    if (!total)
        return QStringLiteral("—");
    return QString::number(task.confirmedChunks) + u'/' + QString::number(*total) + QStringLiteral(" · 每片 ")
        + byteSize(*task.chunkSize);
}

QString hashText(const std::optional<QString>& hash)
{
    if (!hash)
        return QStringLiteral("—");
    return hash->left(16) + QStringLiteral("…");
}

ResolveState resolveState(const SyncTask& task)
{
    // The asset number outranks the hash, so a task with both is resolved; an empty number counts
    // as none.
    if (task.assetNo && !task.assetNo->isEmpty())
        return ResolveState::resolved;
    if (task.contentHash)
        return ResolveState::hashOnly;
    return ResolveState::waiting;
}

QString resolveHint(ResolveState state)
{
    switch (state) {
    case ResolveState::hashOnly:
        return QStringLiteral("已有 content_hash，中央尚未关联（转码入库后点「重新对账」）");
    case ResolveState::waiting:
        return QStringLiteral("上传完成后自动用 content_hash 对账 asset / 分发平台");
    case ResolveState::resolved:
        break;
    }
    return {};
}

bool offersRecheck(const SyncTask& task)
{
    return task.contentHash.has_value();
}

QString kindText(const std::optional<qint64>& kind)
{
    // Comparing an empty optional with a number is false, so a missing kind falls through to the
    // dash like an unknown one.
    if (kind == 1)
        return QStringLiteral("长视频");
    if (kind == 2)
        return QStringLiteral("短视频");
    return QStringLiteral("—");
}

QString episodeText(const SyncTask& task)
{
    if (!task.episodeNo)
        return {};
    return QStringLiteral(" · 第") + QString::number(*task.episodeNo) + QStringLiteral("集");
}

QString seriesRefText(const SyncTask& task)
{
    if (task.seriesNo)
        return *task.seriesNo;
    if (task.seriesId)
        return QString::number(*task.seriesId);
    return QStringLiteral("—");
}

QString distributionText(const SyncTask& task)
{
    return task.distributeSummary.value_or(QStringLiteral("尚未分发"));
}

std::optional<QString> localTargetLine(const SyncTask& task, const QList<SyncFolder>& folders)
{
    for (const SyncFolder& f : folders) {
        if (f.id != task.folderId)
            continue;
        return QStringLiteral("本地目标：") + f.targetIncomingRelPath.value_or(QStringLiteral("—"))
            + QStringLiteral(" · ") + SyncContentCategory::displayLabel(f.targetCategory);
    }
    // No folder matched. A matching folder without a target path still gives a line, with a dash
    // in it.
    return std::nullopt;
}

bool offersChangeCover(const SyncTask& task)
{
    return task.isVideoDone();
}

bool offersRetryCover(const SyncTask& task)
{
    return task.hasCover()
        && (task.coverStatus == CoverAssetStatus::failed || task.coverStatus == CoverAssetStatus::pending);
}

bool showsCoverRow(const SyncTask& task)
{
    // A status other than none is enough, so a cover's state stays visible even when no cover is
    // bound.
    return task.hasCover() || task.coverStatus != CoverAssetStatus::none;
}

// Unlike offersRetryCover, this also accepts a skipped cover.
bool offersRetryPairedCover(const SyncTask& task)
{
    return task.hasCover()
        && (task.coverStatus == CoverAssetStatus::failed || task.coverStatus == CoverAssetStatus::pending
            || task.coverStatus == CoverAssetStatus::skipped);
}

bool offersAddCover(const SyncTask& task)
{
    // Built on showsCoverRow so that the add button and the cover row never show together.
    return !showsCoverRow(task) && task.isVideoDone();
}

QString coverRowName(const SyncTask& task)
{
    return task.coverFileName.value_or(QStringLiteral("cover"));
}

} // namespace quillmer::TaskDetailText
