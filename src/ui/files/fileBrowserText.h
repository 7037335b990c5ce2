#pragma once

#include "model/localFileEntry.h"
#include "model/localUploadBadge.h"
#include "model/syncTask.h"
#include "ui/kit/uiTone.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// The texts of the browser's rows, footer and dialogs.
namespace FileBrowserText {

// A file size in decimal units: "0 字节", "532 字节", "12 KB", "3.4 MB", "1.27 GB".
QString fileSize(qint64 bytes);
// "没有响应" for an item whose file system did not answer, "—" for a directory (and for an item
// on another file system not yet looked at), else the file size.
QString sizeColumn(const LocalFileEntry& entry);
// The numeric date and short time of the user's locale ("2026/12/12 19:15" in Chinese), or "—".
QString modifiedColumn(const std::optional<QDateTime>& modifiedAt);
// "文件夹", "视频", "图片", "文件".
QString kindText(LocalFileEntry::Kind kind);

// "待传", "上传中", "已传", "失败", "台账"; none for `none`.
std::optional<QString> badgeText(LocalUploadBadge badge);
// The tone a badge's pill takes.
UiTone::Role badgeTone(LocalUploadBadge badge);
// received ÷ size, at most 1; 0 for a size below 1.
double progressFraction(const SyncTask& task);
// The integer part of the fraction × 100, then "%".
QString progressPercent(const SyncTask& task);

// "12 项 · 已选 3".
QString footerCounts(int shown, qsizetype selected);
// "将删除选中的 3 项（可从回收站恢复）".
QString trashMessage(qsizetype count);

} // namespace FileBrowserText
} // namespace quillmer
