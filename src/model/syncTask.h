#pragma once

#include "base/clock.h"
#include "base/json.h"
#include "model/coverAssetStatus.h"
#include "model/localUploadRecord.h"
#include "model/syncTaskStatus.h"
#include "model/taskLogEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmer {

// The upload job of one local video file and of the cover image paired with it.
// Stored with camel-case keys; the two modification times are plain Unix-epoch seconds.
struct SyncTask {
    QUuid id;
    QUuid folderId;
    QString localPath;
    QString fileName;
    qint64 sizeBytes = 0;
    // SHA-256 of the whole file, 64 lower-case hexadecimal digits, once computed.
    std::optional<QString> contentHash;
    SyncTaskStatus status = SyncTaskStatus::waiting;
    qint64 receivedBytes = 0;
    double speedBps = 0;
    std::optional<QString> error;
    bool paused = false;
    bool force = false;
    QDateTime updatedAt;
    std::optional<QString> sessionId;
    // "quic", "http2" or "sftp"; older tasks may hold "api".
    std::optional<QString> transportName;
    std::optional<QString> serverStage;
    std::optional<qint64> chunkSize;
    qint64 confirmedChunks = 0;
    QList<TaskLogEntry> logs;
    std::optional<QString> coverLocalPath;
    std::optional<QString> coverFileName;
    qint64 coverSizeBytes = 0;
    std::optional<double> coverLocalMtime;
    CoverAssetStatus coverStatus = CoverAssetStatus::none;
    std::optional<QString> coverError;
    // The user chose this cover; a folder scan leaves it bound instead of pairing it again.
    bool coverChosenByUser = false;
    std::optional<double> localMtime;
    // Rebuilt by a folder scan from the upload ledger rather than queued.
    bool fromLocalRecord = false;
    bool includeVideo = true;
    bool includeCover = true;
    // The published asset, once the control plane has resolved it.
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

    // Members that are missing or null take their defaults; a missing `updatedAt` is `clock`'s now.
    static SyncTask decode(const json::Reader& r, const Clock& clock);
    static SyncTask decode(const json::Reader& r) { return decode(r, Clock::system()); }
    QJsonObject encode() const;
    bool operator==(const SyncTask&) const = default;

    // The finished task a folder scan rebuilds for a file the ledger entry `record` matches: at rest
    // ("skipped" when the record says so, else success), fully received, with the record's hash,
    // transport, asset facts and upload time, and no cover bound yet.
    static SyncTask fromUploadRecord(const LocalUploadRecord& record, QUuid id, QUuid folderId, QString localPath,
                                     QString fileName, qint64 sizeBytes, std::optional<double> localMtime);

    // "1023B", "1.5K", "1024.0M", "1.00G": binary units, '.' as decimal separator in every locale;
    // above 1023 the magnitude without a sign.
    static QString compactBytes(qint64 bytes);

    // "<speed>/s" while hashing or uploading with a positive speed, else none.
    std::optional<QString> speedLabel() const;
    // Share of the video on the node, 0…100, truncated.
    qint64 progressPercent() const;
    // "512.0K/1.0M (50%)".
    QString sizeProgressLabel() const;
    // "视频+封面" when a cover is bound, else "仅视频".
    QString compositionLabel() const;
    QString transportBadgeTitle() const;
    QString transportDetailLabel() const;
    // Whether the upload went straight to the node (the badge's colour).
    bool isDirectNodeTransport() const;
    // A cover file is bound to the task.
    bool hasCover() const { return coverLocalPath && !coverLocalPath->isEmpty(); }
    // The video reached the node (uploaded, or already held there).
    bool isVideoDone() const { return status == SyncTaskStatus::success || status == SyncTaskStatus::skipped; }
};

} // namespace quillmer
