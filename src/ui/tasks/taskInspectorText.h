#pragma once

#include "model/syncTask.h"

#include <QString>

namespace quillmer {

// The texts and counts of the side panel that shows a task as its two files.
namespace TaskInspectorText {

// Which assets are ticked for upload. A cover counts only while a cover file is bound.
struct Selection {
    int total = 1;
    bool video = false;
    bool cover = false;
    int selected() const { return int(video) + int(cover); }
    bool operator==(const Selection&) const = default;
};
Selection selection(const SyncTask& task);
// "已选 1/2".
QString summary(const Selection& s);
// "上传选中的文件（视频+封面）", "…（视频）", "…（封面）", or "请勾选文件".
QString uploadTitle(const Selection& s);
bool canUpload(const Selection& s);

// The video row's state: "已暂停" (flag or status), "等待", "算hash", the size progress while
// uploading, "秒传", "已上传", "失败", "校验中", "落盘中".
QString videoStatus(const SyncTask& task);
// The cover row's name: the cover's file name, else "cover.jpg".
QString coverName(const SyncTask& task);

} // namespace TaskInspectorText
} // namespace quillmer
