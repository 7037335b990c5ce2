/*
 * Converts one ledger entry to and from a flat JSON object under the same keys both ways. decode()
 * reads the entry's own members, then lets ResolvedAsset::read fill the asset members in the same
 * object; encode() mirrors that with ResolvedAsset::write. A json::DecodeError thrown on the way
 * makes LocalStore skip this entry and keep the rest of the list.
 */
#include "model/localUploadRecord.h"

#include "model/recordJson.h"
#include "model/resolvedAsset.h"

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
    // An absent folder gives none, but text outside the 8-4-4-4-12 form fails the whole entry.
    u.folderId = recordJson::optUuid(r, u"folderId");
    u.targetNodePk = r.optInteger(u"targetNodePk");
    u.targetIncomingRelPath = r.optString(u"targetIncomingRelPath");
    u.targetCategory = r.optString(u"targetCategory");
    u.transportName = r.optString(u"transportName");
    ResolvedAsset::read(r, u);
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
    // NaN or infinity leaves the key out, so such an entry does not read back equal.
    recordJson::setOptionalFinite(w, u"mtime"_s, mtime);
    // An invalid uploadedAt is written as 0 and reads back as 2001-01-01 UTC.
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
        .setOptional(u"transportName"_s, transportName);
    ResolvedAsset::write(w, *this);
    return w.object();
}

} // namespace quillmer
