#pragma once

#include "model/localFileEntry.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// What the browser offers for one entry: the items of its context menu (also the contents of the
// row's "更多操作" button) and the row's small buttons.
namespace FileEntryActions {

enum class Action {
    toggleExpand, // "展开 / 收起"
    enterFolder, // "进入此文件夹"
    consumerPreview, // "C端形态预览"
    quickPreview, // "快速预览" / "预览"
    openWithDefault, // "用默认应用打开"
    reveal, // "在文件管理器中显示"
    enqueueVideo, // "加入上传队列"
    forceVideo, // "强制重传"
    recheckAsset, // "重新对账中央"
    enqueueFolder, // "上传此文件夹内视频"
    forceFolder, // "强制重传此文件夹"
    rename, // "重命名…"
    trash, // "移到回收站"
    moreActions, // the row button that opens the menu
};

// What decides the offer besides the entry.
struct Offer {
    bool hasFolder = false;
    // The consumer preview sheet is available (its host hook is set).
    bool consumerPreview = true;
};

// The menu, top to bottom; none stands for a divider.
QList<std::optional<Action>> menu(const LocalFileEntry& entry, const Offer& offer);
QString menuTitle(Action action);
// The row's buttons, left to right.
QList<Action> rowButtons(const LocalFileEntry& entry, const Offer& offer);
// A row button's tooltip and accessible name.
QString buttonTitle(Action action);

} // namespace FileEntryActions
} // namespace quillmer
