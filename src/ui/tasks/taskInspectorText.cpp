/*
 * Derives the inspector's wording from a task without keeping any state. selection() condenses the
 * task's include flags into a value that the summary, the upload button's title and its enabling
 * all share, so the three agree.
 */
#include "ui/tasks/taskInspectorText.h"

#include <QStringList>

namespace quillmer::TaskInspectorText {

Selection selection(const SyncTask& task)
{
    Selection s;
    s.total = task.hasCover() ? 2 : 1;
    s.video = task.includeVideo;
    // An include flag left on without a cover does not count, which keeps the selection within the
    // total.
    s.cover = task.hasCover() && task.includeCover;
    return s;
}

QString summary(const Selection& s)
{
    return QStringLiteral("已选 ") + QString::number(s.selected()) + u'/' + QString::number(s.total);
}

QString uploadTitle(const Selection& s)
{
    // Video comes before cover, so both ticked read "视频+封面" inside the brackets.
    QStringList words;
    if (s.video)
        words.append(QStringLiteral("视频"));
    if (s.cover)
        words.append(QStringLiteral("封面"));
    if (words.isEmpty())
        return QStringLiteral("请勾选文件");
    return QStringLiteral("上传选中的文件（") + words.join(u'+') + QStringLiteral("）");
}

bool canUpload(const Selection& s)
{
    return s.selected() > 0;
}

QString videoStatus(const SyncTask& task)
{
    // The flag outranks the status: a paused task still marked uploading reads "已暂停", not its
    // progress.
    if (task.paused)
        return QStringLiteral("已暂停");
    switch (task.status) {
    case SyncTaskStatus::paused:
        return QStringLiteral("已暂停");
    case SyncTaskStatus::waiting:
        return QStringLiteral("等待");
    case SyncTaskStatus::hashing:
        return QStringLiteral("算hash");
    case SyncTaskStatus::uploading:
        return task.sizeProgressLabel();
    case SyncTaskStatus::skipped:
        return QStringLiteral("秒传");
    case SyncTaskStatus::success:
        return QStringLiteral("已上传");
    case SyncTaskStatus::failed:
        return QStringLiteral("失败");
    case SyncTaskStatus::verifying:
        return QStringLiteral("校验中");
    case SyncTaskStatus::finalizing:
        return QStringLiteral("落盘中");
    }
    return {};
}

QString coverName(const SyncTask& task)
{
    return task.coverFileName.value_or(QStringLiteral("cover.jpg"));
}

} // namespace quillmer::TaskInspectorText
