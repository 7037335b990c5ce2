#pragma once

#include "model/localFileEntry.h"
#include "model/syncContentCategory.h"
#include "model/syncFolder.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The rules of the browser's preview wall: which entries it shows and the poster shape, columns
// and spacing the folder's category implies.
namespace PreviewWallLook {

struct Look {
    SyncContentCategory::PreviewShape shape = SyncContentCategory::PreviewShape::longVideo;
    QString kindLabel; // "长视频", "短视频", "短剧"
    double aspect = 16.0 / 9.0; // a video poster's width ÷ height
    int minColumn = 200;
    int maxColumn = 280;
    int spacing = 16;
};

// Portrait posters (aspect below 1) take columns of 108 to 148 points, 18 apart; landscape ones
// 200 to 280, 16 apart. No folder reads as long video.
Look of(const std::optional<SyncFolder>& folder);
// "预览模式 · 短视频（点击卡片打开模拟 C 端播放）".
QString heading(const Look& look);
// Videos and folders; images and other files stay off the wall.
bool keeps(const LocalFileEntry& entry);
QList<LocalFileEntry> cards(const QList<LocalFileEntry>& shown);
// A folder's poster is square; a video's takes the wall's aspect.
double posterAspect(const LocalFileEntry& entry, const Look& look);

} // namespace PreviewWallLook
} // namespace quillmer
