#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// Counts of one folder's tasks for the folder list. The application model decides which task
// states each count covers; it is computed on demand and never stored.
struct FolderHealthSummary {
    qint64 total = 0;
    qint64 uploading = 0;
    qint64 waiting = 0;
    qint64 paused = 0;
    qint64 failed = 0;
    qint64 done = 0;
    qint64 coverPending = 0;
    qint64 coverFailed = 0;
    std::optional<QDateTime> lastActivityAt;
    // Why the folder cannot be reached, when it cannot.
    std::optional<QString> accessError;

    bool operator==(const FolderHealthSummary&) const = default;

    // "无法访问", "上传中", "有失败", "封面异常", "已暂停", "排队中", "全部完成", "空闲" or "暂无任务".
    QString statusTitle() const;
};

} // namespace quillmer
