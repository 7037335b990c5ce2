/*
 * Converts a synced folder to and from its JSON record and picks the title to use for a drama
 * series. Decoding and encoding use the same keys and must change together, or a member is lost on
 * the next save. Ids, dates and bytes go through the recordJson helpers, the other members
 * straight through the reader and writer.
 */
#include "model/syncFolder.h"

#include "base/text.h"
#include "model/recordJson.h"

using namespace Qt::StringLiterals;

namespace quillmer {

SyncFolder SyncFolder::decode(const json::Reader& r)
{
    SyncFolder f;
    f.id = recordJson::uuid(r, u"id");
    f.name = r.string(u"name");
    f.bookmark = recordJson::bytes(r, u"bookmark");
    f.pathDisplay = r.string(u"pathDisplay");
    // Resolved to a plain bool here, so encode() writes the key even when the record read had
    // none; isDramaSeries works the same way.
    f.enabled = r.optBoolean(u"enabled").value_or(true);
    f.addedAt = recordJson::optDate(r, u"addedAt");
    f.lastScannedAt = recordJson::optDate(r, u"lastScannedAt");
    f.lastError = r.optString(u"lastError");
    f.targetNodePk = r.optInteger(u"targetNodePk");
    f.targetNodeId = r.optString(u"targetNodeId");
    f.targetName = r.optString(u"targetName");
    f.targetIncomingRelPath = r.optString(u"targetIncomingRelPath");
    f.targetCategory = r.optString(u"targetCategory");
    f.isDramaSeries = r.optBoolean(u"isDramaSeries").value_or(false);
    f.dramaSeriesTitle = r.optString(u"dramaSeriesTitle");
    return f;
}

QJsonObject SyncFolder::encode() const
{
    json::Writer w;
    // The bookmark is arbitrary binary, which a JSON string cannot hold, so it is stored as Base64
    // text, which is pure ASCII and fits fromLatin1.
    w.set(u"id"_s, recordJson::uuidValue(id))
        .set(u"name"_s, name)
        .set(u"bookmark"_s, QString::fromLatin1(bookmark.toBase64()))
        .set(u"pathDisplay"_s, pathDisplay)
        .set(u"enabled"_s, enabled);
    recordJson::setOptionalDate(w, u"addedAt"_s, addedAt);
    recordJson::setOptionalDate(w, u"lastScannedAt"_s, lastScannedAt);
    w.setOptional(u"lastError"_s, lastError)
        .setOptional(u"targetNodePk"_s, targetNodePk)
        .setOptional(u"targetNodeId"_s, targetNodeId)
        .setOptional(u"targetName"_s, targetName)
        .setOptional(u"targetIncomingRelPath"_s, targetIncomingRelPath)
        .setOptional(u"targetCategory"_s, targetCategory)
        .set(u"isDramaSeries"_s, isDramaSeries)
        .setOptional(u"dramaSeriesTitle"_s, dramaSeriesTitle);
    return w.object();
}

QString SyncFolder::resolvedDramaSeriesTitle() const
{
    // The title is stored as typed and trimmed only here, so a title of blanks falls back to the
    // folder name.
    const QString title = text::trimmed(dramaSeriesTitle.value_or(QString()));
    return title.isEmpty() ? name : title;
}

} // namespace quillmer
