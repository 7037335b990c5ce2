#include "model/localUploadRecord.h"

#include "model/recordJson.h"

using namespace Qt::StringLiterals;

namespace quillmer {

LocalUploadRecord LocalUploadRecord::decode(const json::Reader& r)
{
    LocalUploadRecord u;
    u.id = r.string(u"id");
    u.contentHash = r.string(u"contentHash");
    u.localPath = r.string(u"localPath");
    u.fileName = r.string(u"fileName");
    u.sizeBytes = r.integer(u"sizeBytes");
    u.mtime = r.optNumber(u"mtime");
    u.coverLocalPath = r.optString(u"coverLocalPath");
    u.coverFileName = r.optString(u"coverFileName");
    u.coverSizeBytes = r.integer(u"coverSizeBytes");
    u.coverUploaded = r.optBoolean(u"coverUploaded");
    u.status = r.string(u"status");
    u.uploadedAt = recordJson::date(r, u"uploadedAt");
    u.nodeId = r.optString(u"nodeId");
    u.folderId = recordJson::optUuid(r, u"folderId");
    u.targetNodePk = r.optInteger(u"targetNodePk");
    u.targetIncomingRelPath = r.optString(u"targetIncomingRelPath");
    u.targetCategory = r.optString(u"targetCategory");
    u.transportName = r.optString(u"transportName");
    u.assetId = r.optInteger(u"assetId");
    u.assetNo = r.optString(u"assetNo");
    u.publishStatus = r.optString(u"publishStatus");
    u.kind = r.optInteger(u"kind");
    u.seriesId = r.optInteger(u"seriesId");
    u.seriesNo = r.optString(u"seriesNo");
    u.seriesTitle = r.optString(u"seriesTitle");
    u.episodeNo = r.optInteger(u"episodeNo");
    u.distributeConsumers = r.optStrings(u"distributeConsumers");
    u.distributeSummary = r.optString(u"distributeSummary");
    u.resolvedAt = recordJson::optDate(r, u"resolvedAt");
    return u;
}

QJsonObject LocalUploadRecord::encode() const
{
    json::Writer w;
    w.set(u"id"_s, id)
        .set(u"contentHash"_s, contentHash)
        .set(u"localPath"_s, localPath)
        .set(u"fileName"_s, fileName)
        .set(u"sizeBytes"_s, sizeBytes);
    recordJson::setOptionalFinite(w, u"mtime"_s, mtime);
    w.setOptional(u"coverLocalPath"_s, coverLocalPath)
        .setOptional(u"coverFileName"_s, coverFileName)
        .set(u"coverSizeBytes"_s, coverSizeBytes)
        .setOptional(u"coverUploaded"_s, coverUploaded)
        .set(u"status"_s, status)
        .set(u"uploadedAt"_s, recordJson::dateValue(uploadedAt))
        .setOptional(u"nodeId"_s, nodeId);
    recordJson::setOptionalUuid(w, u"folderId"_s, folderId);
    w.setOptional(u"targetNodePk"_s, targetNodePk)
        .setOptional(u"targetIncomingRelPath"_s, targetIncomingRelPath)
        .setOptional(u"targetCategory"_s, targetCategory)
        .setOptional(u"transportName"_s, transportName)
        .setOptional(u"assetId"_s, assetId)
        .setOptional(u"assetNo"_s, assetNo)
        .setOptional(u"publishStatus"_s, publishStatus)
        .setOptional(u"kind"_s, kind)
        .setOptional(u"seriesId"_s, seriesId)
        .setOptional(u"seriesNo"_s, seriesNo)
        .setOptional(u"seriesTitle"_s, seriesTitle)
        .setOptional(u"episodeNo"_s, episodeNo);
    recordJson::setOptionalStrings(w, u"distributeConsumers"_s, distributeConsumers);
    w.setOptional(u"distributeSummary"_s, distributeSummary);
    recordJson::setOptionalDate(w, u"resolvedAt"_s, resolvedAt);
    return w.object();
}

} // namespace quillmer
