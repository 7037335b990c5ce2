/*
 * Stores an upload job as JSON, reads it back, and builds finished jobs from upload records.
 * Decoding fills in defaults for most missing members but rejects unknown status words. Encoding
 * mirrors it key by key, except that a speed JSON cannot express is replaced. The published-asset
 * members are handled by ResolvedAsset in all three paths, so they do not appear by name here.
 */
#include "model/syncTask.h"

#include "model/recordJson.h"
#include "model/resolvedAsset.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillmer {

namespace {

// Reads the required status. An unknown word is reported through the reader, with the word itself
// in the message, rather than mapped to some default that could restart or hide a job.
SyncTaskStatus readStatus(const json::Reader& r)
{
    const QString raw = r.string(u"status");
    const auto status = syncTaskStatusFromRaw(raw);
    if (!status)
        r.fail(u"status", u"unknown status: "_s + raw);
    // Relies on r.fail() not returning, since an empty optional must not be dereferenced.
    return *status;
}

CoverAssetStatus readCoverStatus(const json::Reader& r)
{
    const auto raw = r.optString(u"coverStatus");
    // Unlike the task status this one may be missing or null, which means no cover. A word that is
    // present but unknown is still an error.
    if (!raw)
        return CoverAssetStatus::none;
    const auto status = coverAssetStatusFromRaw(*raw);
    if (!status)
        r.fail(u"coverStatus", u"unknown cover status: "_s + *raw);
    return *status;
}

} // namespace

SyncTask SyncTask::decode(const json::Reader& r, const Clock& clock)
{
    SyncTask t;
    t.id = recordJson::uuid(r, u"id");
    t.folderId = recordJson::uuid(r, u"folderId");
    t.localPath = r.string(u"localPath");
    t.fileName = r.string(u"fileName");
    t.sizeBytes = r.integer(u"sizeBytes");
    t.contentHash = r.optString(u"contentHash");
    t.status = readStatus(r);
    t.receivedBytes = r.optInteger(u"receivedBytes").value_or(0);
    t.speedBps = r.optNumber(u"speedBps").value_or(0.0);
    t.error = r.optString(u"error");
    t.paused = r.optBoolean(u"paused").value_or(false);
    t.force = r.optBoolean(u"force").value_or(false);
    const auto updatedAt = recordJson::optDate(r, u"updatedAt");
    // The clock is asked only when the record has no time; value_or(clock.now()) would call it on
    // every decode. Passing the clock in lets a caller fix the time.
    t.updatedAt = updatedAt ? *updatedAt : clock.now();
    t.sessionId = r.optString(u"sessionId");
    t.transportName = r.optString(u"transportName");
    t.serverStage = r.optString(u"serverStage");
    t.chunkSize = r.optInteger(u"chunkSize");
    t.confirmedChunks = r.optInteger(u"confirmedChunks").value_or(0);
    t.logs = r.optRecords<TaskLogEntry>(u"logs").value_or(QList<TaskLogEntry>());
    t.coverLocalPath = r.optString(u"coverLocalPath");
    t.coverFileName = r.optString(u"coverFileName");
    t.coverSizeBytes = r.optInteger(u"coverSizeBytes").value_or(0);
    t.coverLocalMtime = r.optNumber(u"coverLocalMtime");
    t.coverStatus = readCoverStatus(r);
    t.coverError = r.optString(u"coverError");
    t.coverChosenByUser = r.optBoolean(u"coverChosenByUser").value_or(false);
    t.localMtime = r.optNumber(u"localMtime");
    t.fromLocalRecord = r.optBoolean(u"fromLocalRecord").value_or(false);
    // Both parts default to included, unlike the other flags, so a record without these keys
    // stands for a job with video and cover.
    t.includeVideo = r.optBoolean(u"includeVideo").value_or(true);
    t.includeCover = r.optBoolean(u"includeCover").value_or(true);
    // Receives the whole task, as the asset members lie directly in it and not in a nested record.
    ResolvedAsset::read(r, t);
    return t;
}

QJsonObject SyncTask::encode() const
{
    json::Writer w;
    w.set(u"id"_s, recordJson::uuidValue(id))
        .set(u"folderId"_s, recordJson::uuidValue(folderId))
        .set(u"localPath"_s, localPath)
        .set(u"fileName"_s, fileName)
        .set(u"sizeBytes"_s, sizeBytes)
        .setOptional(u"contentHash"_s, contentHash)
        .set(u"status"_s, rawValue(status))
        .set(u"receivedBytes"_s, receivedBytes)
        // JSON has no form for NaN or infinity; one such speed must not make the task list
        // unsavable, and no speed is the honest reading of it.
        .set(u"speedBps"_s, std::isfinite(speedBps) ? speedBps : 0.0)
        .setOptional(u"error"_s, error)
        .set(u"paused"_s, paused)
        .set(u"force"_s, force)
        .set(u"updatedAt"_s, recordJson::dateValue(updatedAt))
        .setOptional(u"sessionId"_s, sessionId)
        .setOptional(u"transportName"_s, transportName)
        .setOptional(u"serverStage"_s, serverStage)
        .setOptional(u"chunkSize"_s, chunkSize)
        .set(u"confirmedChunks"_s, confirmedChunks)
        .set(u"logs"_s, recordJson::recordArray(logs))
        .setOptional(u"coverLocalPath"_s, coverLocalPath)
        .setOptional(u"coverFileName"_s, coverFileName)
        .set(u"coverSizeBytes"_s, coverSizeBytes);
    // The modification times are doubles like the speed, but optional, so they use a helper for
    // finite values instead of falling back to 0. It is a free function taking the writer, which
    // is why the chain breaks here.
    recordJson::setOptionalFinite(w, u"coverLocalMtime"_s, coverLocalMtime);
    w.set(u"coverStatus"_s, rawValue(coverStatus))
        .setOptional(u"coverError"_s, coverError)
        .set(u"coverChosenByUser"_s, coverChosenByUser);
    recordJson::setOptionalFinite(w, u"localMtime"_s, localMtime);
    w.set(u"fromLocalRecord"_s, fromLocalRecord)
        .set(u"includeVideo"_s, includeVideo)
        .set(u"includeCover"_s, includeCover);
    ResolvedAsset::write(w, *this);
    return w.object();
}

// Members not set below keep their defaults: no session, no logs, no cover, speed 0, not paused.
// The path and name are taken by value so that they can be moved into the task.
SyncTask SyncTask::fromUploadRecord(const LocalUploadRecord& record, QUuid id, QUuid folderId, QString localPath,
                                    QString fileName, qint64 sizeBytes, std::optional<double> localMtime)
{
    SyncTask t;
    t.id = id;
    t.folderId = folderId;
    t.localPath = std::move(localPath);
    t.fileName = std::move(fileName);
    t.sizeBytes = sizeBytes;
    t.contentHash = record.contentHash;
    // Only the exact word "skipped" gives the skipped status; any other text, including "Skipped",
    // becomes success. isVideoDone() is true for both.
    t.status = record.status == u"skipped" ? SyncTaskStatus::skipped : SyncTaskStatus::success;
    // Received equals the size now on disk, so a file of 1048576 bytes counts as 1048576 of
    // 1048576 received.
    t.receivedBytes = sizeBytes;
    // Takes the upload time from the record, not the current time, so rebuilding the task does not
    // make an old upload look recent.
    t.updatedAt = record.uploadedAt;
    t.transportName = record.transportName;
    t.localMtime = localMtime;
    t.fromLocalRecord = true;
    ResolvedAsset::copy(record, t);
    return t;
}

} // namespace quillmer
