#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmer {

// One entry of the local upload ledger: a video file that was delivered, with its identity at
// that time, the paired cover, the target and transport, and the published asset once resolved.
struct LocalUploadRecord {
    // The ledger key, formed by the application model from the file's folder, path, size and mtime.
    QString id;
    QString contentHash;
    QString localPath;
    QString fileName;
    qint64 sizeBytes = 0;
    // Unix-epoch seconds with fractions.
    std::optional<double> mtime;
    std::optional<QString> coverLocalPath;
    std::optional<QString> coverFileName;
    qint64 coverSizeBytes = 0;
    std::optional<bool> coverUploaded;
    // The finished task's status as a raw string, "success" or "skipped" in practice; any text is kept.
    QString status;
    QDateTime uploadedAt;
    std::optional<QString> nodeId;
    std::optional<QUuid> folderId;
    std::optional<qint64> targetNodePk;
    std::optional<QString> targetIncomingRelPath;
    std::optional<QString> targetCategory;
    std::optional<QString> transportName;
    std::optional<qint64> assetId;
    std::optional<QString> assetNo;
    std::optional<QString> publishStatus;
    std::optional<qint64> kind;
    std::optional<qint64> seriesId;
    std::optional<QString> seriesNo;
    std::optional<QString> seriesTitle;
    std::optional<qint64> episodeNo;
    std::optional<QList<QString>> distributeConsumers;
    std::optional<QString> distributeSummary;
    std::optional<QDateTime> resolvedAt;

    static LocalUploadRecord decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const LocalUploadRecord&) const = default;
};

} // namespace quillmer
