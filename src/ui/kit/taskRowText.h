#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "ui/kit/uiTone.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The texts and choices of one task's row, card, hover buttons and context menu.
namespace TaskRowText {

// "已暂停" (the flag or the status), "等待", "算hash", "上传中", "秒传", "成功", "失败", "校验中", "落盘中".
QString statusLabel(const SyncTask& task);
// The tone of the status (the delegates take its colour from the palette): running accent,
// finished green, failed red, else secondary.
UiTone::Role statusTone(const SyncTask& task);
// "无", "待上传", "上传中", "已上传", "失败", "已跳过".
QString coverStateLabel(CoverAssetStatus status);
UiTone::Role coverStateTone(CoverAssetStatus status);
// "共2个文件 · 点开勾选" with a cover, else "共1个文件 · 点开勾选".
QString fileCountText(const SyncTask& task);
// The video's directory relative to its folder's root ("" and "." give none); a video outside
// the root gives its own absolute parent directory; no folder gives none. The root matches only
// whole path components: root "/a/show" does not contain "/a/show2/x.mp4".
std::optional<QString> relativePathHint(const SyncTask& task, const QList<SyncFolder>& folders);

// The actions a task offers.
enum class Action { preview, openDetail, openSidePanel, pause, resume, cancel, forceReupload, changeCover, reveal };
// Pause/resume among the hover buttons: resume when paused (flag or status) or failed, pause
// while the status can be paused, else none.
std::optional<Action> hoverPauseResume(const SyncTask& task);
// The hover buttons, left to right.
QList<Action> hoverActions(const SyncTask& task);
// The context menu, top to bottom; none stands for a divider.
QList<std::optional<Action>> contextMenu(const SyncTask& task);
// The hover button's tooltip (and accessible name) and the menu item's text.
QString hoverTitle(Action action);
QString menuTitle(Action action);

} // namespace TaskRowText
} // namespace quillmer
