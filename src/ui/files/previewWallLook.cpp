/*
 * Derives the wall's measurements from a folder's category and filters its entries. The Look built
 * by of() is what heading() and posterAspect() read, while cards() runs keeps() over a listing and
 * preserves its order. Nothing is stored here, so a change of folder needs a new Look.
 */
#include "ui/files/previewWallLook.h"

#include "ui/files/consumerPreview.h"

namespace quillmer::PreviewWallLook {

Look of(const std::optional<SyncFolder>& folder)
{
    const SyncContentCategory::PreviewShape shape = folder
        ? SyncContentCategory::previewShape(folder->targetCategory, folder->isDramaSeries)
        : SyncContentCategory::PreviewShape::longVideo;
    // The sheet's stage and the wall's posters share one shape table.
    const ConsumerPreview::ShapeLook sheet = ConsumerPreview::look(shape);
    Look look;
    look.shape = shape;
    look.kindLabel = sheet.titleSuffix;
    look.aspect = sheet.aspect;
    // Landscape and square shapes keep the defaults declared in Look. An aspect of 0.75 gets
    // columns of 108 to 148; exactly 1.0 stays at 200 to 280.
    if (look.aspect < 1.0) {
        look.minColumn = 108;
        look.maxColumn = 148;
        look.spacing = 18;
    }
    return look;
}

QString heading(const Look& look)
{
    return QStringLiteral("预览模式 · ") + look.kindLabel + QStringLiteral("（点击卡片打开模拟 C 端播放）");
}

bool keeps(const LocalFileEntry& entry)
{
    return entry.isDirectory || entry.kind == LocalFileEntry::Kind::video;
}

QList<LocalFileEntry> cards(const QList<LocalFileEntry>& shown)
{
    QList<LocalFileEntry> kept;
    for (const LocalFileEntry& e : shown) {
        if (keeps(e))
            kept.append(e);
    }
    return kept;
}

double posterAspect(const LocalFileEntry& entry, const Look& look)
{
    return entry.isDirectory ? 1.0 : look.aspect;
}

} // namespace quillmer::PreviewWallLook
