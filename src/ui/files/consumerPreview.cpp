/*
 * Works out what the preview sheet shows from plain values: the frame for a folder's category, the
 * stage box that fits a pane, and the lines on where an upload landed. The functions keep no state
 * and can be called in any order. Optional values that are missing leave out their line instead of
 * showing an empty one.
 */
#include "ui/files/consumerPreview.h"

namespace quillmer::ConsumerPreview {
namespace {

// Keeps the first 12 characters. A shorter hash is kept whole, and the ellipsis is added either
// way.
DestinationLine shortHash(const QString& hash)
{
    return {.before = QStringLiteral("hash=") + hash.left(12) + QStringLiteral("…")};
}

DestinationLine plain(const QString& text)
{
    return {.before = text};
}

} // namespace

ShapeLook look(SyncContentCategory::PreviewShape shape)
{
    switch (shape) {
    case SyncContentCategory::PreviewShape::shortVideo:
        return {9.0 / 16.0, 56, 260, QStringLiteral("短视频"), QStringLiteral("9:16 竖屏")};
    case SyncContentCategory::PreviewShape::drama:
        return {9.0 / 16.0, 56, 260, QStringLiteral("短剧"), QStringLiteral("9:16 竖屏")};
    // The long video look stands after the switch, so a value outside the enumerators gets it too
    // and the function returns on every path.
    case SyncContentCategory::PreviewShape::longVideo:
        break;
    }
    return {16.0 / 9.0, 40, 280, QStringLiteral("长视频"), QStringLiteral("16:9 横屏")};
}

ShapeLook look(const SyncFolder& folder)
{
    return look(SyncContentCategory::previewShape(folder.targetCategory, folder.isDramaSeries));
}

QSizeF stageBox(const QSizeF& pane, const ShapeLook& look)
{
    double w = pane.width() - look.margin;
    if (w <= 1)
        w = 1;
    double h = pane.height() - look.margin;
    if (h <= 1)
        h = 1;
    // Tries the full width first. A 1040 × 500 pane at 16:9 with margin 40 leaves 1000 × 460; the
    // width would need a height of 562.5, so the height decides and the box is about 818 × 460.
    QSizeF box(w, w / look.aspect);
    if (box.height() > h)
        box = QSizeF(h * look.aspect, h);
    return box;
}

std::optional<QString> dramaDirectoryLabel(const SyncFolder& folder)
{
    if (!folder.isDramaSeries)
        return std::nullopt;
    // An empty title counts as missing, and so does an empty folder name below.
    if (folder.dramaSeriesTitle && !folder.dramaSeriesTitle->isEmpty())
        return *folder.dramaSeriesTitle;
    if (!folder.name.isEmpty())
        return folder.name;
    return QStringLiteral("是");
}

std::optional<LocalUploadRecord> matchingRecord(const QList<LocalUploadRecord>& records, const QUuid& folderId,
                                                const QString& path)
{
    // The list's order decides between several matches. Paths are compared as text, so another
    // spelling of the same file does not match.
    for (const LocalUploadRecord& r : records) {
        if (r.folderId && *r.folderId == folderId && r.localPath == path)
            return r;
    }
    return std::nullopt;
}

std::optional<QList<DestinationLine>> destinationLines(const std::optional<LocalUploadRecord>& record,
                                                       const std::optional<SyncTask>& task)
{
    QList<DestinationLine> lines;
    // A record settles the answer alone: the task is not consulted, even for a value the record
    // lacks.
    if (record) {
        lines.append(shortHash(record->contentHash));
        // The path goes into `name`, the part that can be masked, and not into `before` with the
        // fixed words.
        if (record->targetIncomingRelPath)
            lines.append({.before = QStringLiteral("inbox "), .name = *record->targetIncomingRelPath, .isPath = true});
        if (record->targetCategory)
            lines.append(
                plain(QStringLiteral("category ") + SyncContentCategory::displayLabel(record->targetCategory)));
        if (record->transportName)
            lines.append(plain(QStringLiteral("传输 ") + *record->transportName));
        if (record->assetNo)
            lines.append(plain(QStringLiteral("asset ") + *record->assetNo));
        if (record->seriesTitle) {
            // Title "A" with episode 3 reads "短剧 A · 第3集". An episode number without a title is
            // not shown.
            DestinationLine series{.before = QStringLiteral("短剧 "), .name = *record->seriesTitle};
            if (record->episodeNo)
                series.after = QStringLiteral(" · 第") + QString::number(*record->episodeNo) + QStringLiteral("集");
            lines.append(series);
        }
        if (record->distributeSummary)
            lines.append(plain(QStringLiteral("分发 ") + *record->distributeSummary));
        return lines;
    }
    // No hash means no list at all, so a returned list holds at least the hash line.
    if (!task || !task->contentHash)
        return std::nullopt;
    lines.append(shortHash(*task->contentHash));
    if (task->transportName)
        lines.append(plain(QStringLiteral("传输 ") + *task->transportName));
    if (task->assetNo)
        lines.append(plain(QStringLiteral("asset ") + *task->assetNo));
    return lines;
}

} // namespace quillmer::ConsumerPreview
