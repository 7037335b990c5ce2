#pragma once

#include "model/localUploadRecord.h"
#include "model/syncContentCategory.h"
#include "model/syncFolder.h"
#include "model/syncTask.h"

#include <QList>
#include <QSizeF>
#include <QStringList>

#include <optional>

// The rules of the consumer-style preview sheet: how a folder's category frames the stage, and
// what the sheet says about where a file landed.
namespace quillmer::ConsumerPreview {

struct ShapeLook {
    double aspect = 16.0 / 9.0; // width ÷ height of the stage
    double margin = 40; // points kept free around the stage box, split over both sides
    int infoPaneWidth = 280;
    QString titleSuffix; // "长视频", "短视频", "短剧"
    QString frameLabel; // "16:9 横屏", "9:16 竖屏"
};

ShapeLook look(SyncContentCategory::PreviewShape shape);
ShapeLook look(const SyncFolder& folder);

// The stage box in a pane of `pane` points: as wide as the pane less the margin, or as high
// when that would be too tall; each working size at least 1 point.
QSizeF stageBox(const QSizeF& pane, const ShapeLook& look);

// The "短剧目录" row: the series title, else the folder's name, else "是"; none unless the folder
// is a drama series.
std::optional<QString> dramaDirectoryLabel(const SyncFolder& folder);

// The first ledger record of this folder for exactly this path (a record without folder never
// matches).
std::optional<LocalUploadRecord> matchingRecord(const QList<LocalUploadRecord>& records, const QUuid& folderId,
                                                const QString& path);

// One line of "上传落点": `before`, the user's own name or path the line holds (empty when it
// holds none), then `after`. The node's inbox path and the series title carry the user's folder
// and file names: privacy mode masks them, and shows them while the pointer rests on the line.
struct DestinationLine {
    QString before = {};
    QString name = {};
    // The name is a folder's path (the node's inbox path), not a folder's name.
    bool isPath = false;
    QString after = {};

    QString text() const { return before + name + after; }
    bool operator==(const DestinationLine&) const = default;
};

// "上传落点": the record's lines when there is a record, else the hashed task's, else none.
std::optional<QList<DestinationLine>> destinationLines(const std::optional<LocalUploadRecord>& record,
                                                       const std::optional<SyncTask>& task);

} // namespace quillmer::ConsumerPreview
