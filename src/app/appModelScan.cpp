// Folder scans: the walk runs on the model's walker thread, the result is applied here in one
// step, so no other model operation sees half a scan.
#include "app/appModel.h"

#include "app/folderSurvey.h"
#include "app/taskList.h"
#include "app/taskLog.h"
#include "app/uploadLedger.h"
#include "base/clock.h"
#include "base/uuidSource.h"
#include "node/poolTask.h"
#include "system/maskedText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace quillmer {

namespace {

bool coverWaitsOnDoneVideo(const SyncTask& t, bool failedToo)
{
    const bool coverOpen = t.coverStatus == CoverAssetStatus::pending
        || (failedToo && t.coverStatus == CoverAssetStatus::failed);
    return t.isVideoDone() && coverOpen && t.hasCover() && t.includeCover;
}

// The ledger as the scan looks files up in it: the first record of an id, and the records of a
// folder and path in ledger order (for the size and time rule).
class LedgerIndex {
public:
    explicit LedgerIndex(const QList<LocalUploadRecord>& records)
        : m_records(records)
    {
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!m_byId.contains(records[i].id))
                m_byId.insert(records[i].id, i);
            if (records[i].folderId)
                m_byFile[fileKey(*records[i].folderId, records[i].localPath)].append(i);
        }
    }

    // The same answer as UploadLedger::matching, by look-ups instead of walks; `id` is the file's
    // UploadLedger::ledgerId.
    const LocalUploadRecord* find(const QString& id, const QUuid& folderId, const QString& path, qint64 size,
                                  std::optional<double> mtime) const
    {
        const auto byId = m_byId.constFind(id);
        if (byId != m_byId.constEnd())
            return &m_records[*byId];
        const auto candidates = m_byFile.constFind(fileKey(folderId, path));
        if (candidates == m_byFile.constEnd())
            return nullptr;
        for (const qsizetype i : *candidates) {
            const LocalUploadRecord& r = m_records[i];
            if (r.sizeBytes != size)
                continue;
            if (r.mtime && mtime && *r.mtime != *mtime)
                continue;
            return &r;
        }
        return nullptr;
    }

private:
    static QString fileKey(const QUuid& folderId, const QString& path)
    {
        return folderId.toString(QUuid::WithoutBraces) + u'|' + path;
    }

    const QList<LocalUploadRecord>& m_records;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, QList<qsizetype>> m_byFile;
};

} // namespace

QCoro::Task<> AppModel::scanFolder(SyncFolder folder)
{
    std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<std::atomic_bool> cancel = m_scanCancel;
    const QUuid folderId = folder.id;
    // Finding the folder's directory stats it, which can hang on a mount that stops answering:
    // it runs on the walker thread. A folder that cannot be reached only records why; no busy
    // text is shown for it.
    auto resolve = [folder] { return resolveFolderURL(folder); };
    const std::optional<QString> root = co_await runOnPool(m_scanPool.get(), resolve);
    if (alive.expired())
        co_return;
    if (!root) {
        updateFolder(folderId, [](SyncFolder& f) {
            f.lastError = QStringLiteral("无法访问文件夹（书签失效且路径不可达，请重新添加）");
        });
        co_return;
    }

    ++m_scansRunning;
    setBusyMessage(QStringLiteral("递归扫描中…"));
    const qsizetype room = m_tasks->all().size();
    // Shared, not copied: the survey holds a task per video.
    auto walk = [root = *root, folderId, room, cancel] {
        return std::make_shared<FolderSurvey>(FolderSurvey::take(root, folderId, room, cancel.get()));
    };
    std::shared_ptr<FolderSurvey> survey = co_await runOnPool(m_scanPool.get(), walk);
    if (alive.expired())
        co_return;
    applyFolderSurvey(folderId, *root, *survey);
    if (--m_scansRunning == 0)
        setBusyMessage(std::nullopt);
}

void AppModel::applyFolderSurvey(const QUuid& folderId, const QString& root, FolderSurvey& survey)
{
    // A folder removed while its walk ran gets no tasks.
    if (!findFolder(folderId))
        return;
    const QDateTime now = m_env.clock->now();
    const LedgerIndex ledger(m_ledger->records());

    qsizetype coversFound = 0;
    qsizetype queued = 0;
    qsizetype restored = 0;
    m_tasks->edit([&](QList<SyncTask>& tasks) {
        // The first task of this folder for each path, as a linear search would find it.
        QHash<QString, qsizetype> existing;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (tasks[i].folderId == folderId && !existing.contains(tasks[i].localPath))
                existing.insert(tasks[i].localPath, i);
        }
        // The tasks to add are gathered at the front of the survey's prepared list, in walk
        // order: a new one is its prepared task, a restored one replaces it.
        QList<SyncTask>& added = survey.newTasks;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < survey.videos.size(); ++i) {
            const FolderSurvey::Video& video = survey.videos[i];
            if (video.cover)
                ++coversFound;
            // Two links to one file resolve to one path: its task is the one just made.
            if (video.repeated)
                continue;
            const auto found = existing.constFind(video.path);
            if (found != existing.constEnd()) {
                SyncTask& task = tasks[*found];
                // A cover the user chose stays bound whatever lies beside the video.
                if (task.coverChosenByUser)
                    continue;
                const CoverAssetStatus oldStatus = task.coverStatus;
                const std::optional<QString> oldPath = task.coverLocalPath;
                const std::optional<double> oldMtime = task.coverLocalMtime;
                CoverBinding::apply(task, video.cover, std::nullopt);
                const bool fileChanged = !oldPath || oldPath != task.coverLocalPath
                    || oldStatus == CoverAssetStatus::success
                    || (oldStatus == CoverAssetStatus::none && oldMtime && task.coverLocalMtime
                        && *oldMtime != *task.coverLocalMtime);
                if (task.coverStatus == CoverAssetStatus::pending && task.hasCover() && task.isVideoDone()
                    && fileChanged) {
                    // Logged here rather than through appendLog: one commit per task would copy
                    // the whole list each time.
                    TaskLogEntry entry;
                    entry.id = m_env.uuids->next();
                    entry.ts = now;
                    entry.source = TaskLogSource::client;
                    entry.stage = QStringLiteral("cover");
                    entry.code = QStringLiteral("cover_file_changed");
                    entry.message = QStringLiteral("扫盘发现封面变更：")
                        + task.coverFileName.value_or(QStringLiteral("cover"))
                        + QStringLiteral("，将换封面上传（不重传视频）");
                    entry.names = QList<WrittenName>();
                    if (task.coverFileName)
                        entry.names->append({{}, *task.coverFileName, WrittenName::Kind::file});
                    TaskLog::append(task, entry);
                    task.updatedAt = now;
                }
                continue;
            }
            const LocalUploadRecord* record = ledger.find(video.ledgerId, folderId, video.path, video.size,
                                                          video.mtime);
            if (!record) {
                SyncTask& task = added[i];
                task.id = m_env.uuids->next();
                task.updatedAt = now;
                if (kept != i)
                    added[kept] = std::move(task);
                ++kept;
                ++queued;
                continue;
            }
            SyncTask task = SyncTask::fromUploadRecord(*record, m_env.uuids->next(), folderId, video.path,
                                                       video.fileName, video.size, video.mtime);
            // The cover the ledger remembers is what the found one is compared with, so a cover
            // that went up with the video is not sent again.
            task.coverLocalPath = record->coverLocalPath;
            task.coverFileName = record->coverFileName;
            task.coverSizeBytes = record->coverSizeBytes;
            CoverBinding::apply(task, video.cover, record->coverUploaded);
            if (task.hasCover() && record->coverUploaded != true && task.isVideoDone()) {
                task.coverStatus = CoverAssetStatus::pending;
                task.includeCover = true;
            }
            added[kept++] = std::move(task);
            ++restored;
        }
        added.resize(kept);
        // Each new task goes to the front in turn: the last one in path order ends up first.
        std::reverse(added.begin(), added.end());
        added.append(tasks);
        tasks = std::move(added);
    });

    bool wake = false;
    for (const SyncTask& t : m_tasks->all()) {
        if (queued == 0 && restored == 0 ? (t.folderId == folderId && coverWaitsOnDoneVideo(t, false))
                                         : coverWaitsOnDoneVideo(t, true)) {
            wake = true;
            break;
        }
    }
    if (wake || queued > 0)
        kickEngine();

    // Files whose names are not UTF-8 cannot be opened by any path the client can build: the
    // scan says where they are instead of queueing tasks that could never upload. This is a
    // warning about some names, not about the folder, which was reached.
    updateFolder(folderId, [&](SyncFolder& f) {
        f.lastScannedAt = now;
        f.lastError.reset();
        f.pathDisplay = root;
    });
    if (!survey.unnamableEntries.isEmpty())
        setErrorMessage(unnamableEntriesText(survey.unnamableEntries),
                        {asFolder(survey.unnamableEntries.first().first)});
    setProfileStatusMessage(QStringLiteral("递归扫描完成：视频 ") + QString::number(survey.videos.size())
                            + QStringLiteral("（含封面 ") + QString::number(coversFound) + QStringLiteral("）· 子目录 ")
                            + QString::number(survey.directoryCount) + QStringLiteral(" · 新入队 ")
                            + QString::number(queued) + QStringLiteral(" · 台账恢复 ") + QString::number(restored));
}

QString AppModel::unnamableEntriesText(const QList<std::pair<QString, qsizetype>>& entries) const
{
    const auto& [where, count] = entries.first();
    QString text = QStringLiteral("文件夹「") + where + QStringLiteral("」中有 ")
        + QString::number(count)
        + QStringLiteral(" 个视频或子文件夹的名称不是有效的 UTF-8 编码，无法上传，请重命名后再试");
    if (entries.size() > 1)
        text += QStringLiteral("（另有 ") + QString::number(entries.size() - 1) + QStringLiteral(" 个文件夹同样如此）");
    return text;
}

} // namespace quillmer
