/*
 * Moves the published asset's members between a record and JSON, or from one record to another.
 * The templates work on any type that has these members by name, so the ledger and the tasks need
 * no common base. The keys lie flat beside the record's own, which therefore must not reuse one of
 * them. A new member has to be added to read, write and copy alike, or it is lost on that path.
 */
#pragma once

#include "model/recordJson.h"

// The published asset as the control plane resolved it. The upload ledger and the task list both
// keep it in the same members under the same keys; these read, write and copy them for either.
namespace quillmer::ResolvedAsset {

template <class Record>
void read(const json::Reader& r, Record& record)
{
    record.assetId = r.optInteger(u"assetId");
    record.assetNo = r.optString(u"assetNo");
    record.publishStatus = r.optString(u"publishStatus");
    record.kind = r.optInteger(u"kind");
    record.seriesId = r.optInteger(u"seriesId");
    record.seriesNo = r.optString(u"seriesNo");
    record.seriesTitle = r.optString(u"seriesTitle");
    record.episodeNo = r.optInteger(u"episodeNo");
    record.distributeConsumers = r.optStrings(u"distributeConsumers");
    record.distributeSummary = r.optString(u"distributeSummary");
    // Absent gives none; a number far out of range is clamped to the farthest date instead of
    // failing the record.
    record.resolvedAt = recordJson::optDate(r, u"resolvedAt");
}

template <class Record>
void write(json::Writer& w, const Record& record)
{
    using namespace Qt::StringLiterals;
    w.setOptional(u"assetId"_s, record.assetId)
        .setOptional(u"assetNo"_s, record.assetNo)
        .setOptional(u"publishStatus"_s, record.publishStatus)
        .setOptional(u"kind"_s, record.kind)
        .setOptional(u"seriesId"_s, record.seriesId)
        .setOptional(u"seriesNo"_s, record.seriesNo)
        .setOptional(u"seriesTitle"_s, record.seriesTitle)
        .setOptional(u"episodeNo"_s, record.episodeNo);
    recordJson::setOptionalStrings(w, u"distributeConsumers"_s, record.distributeConsumers);
    w.setOptional(u"distributeSummary"_s, record.distributeSummary);
    // Left out when unset, which read() turns back into none.
    recordJson::setOptionalDate(w, u"resolvedAt"_s, record.resolvedAt);
}

// Assigns unset members too, so values `to` held from an earlier resolution are cleared, not
// merged.
template <class From, class To>
void copy(const From& from, To& to)
{
    to.assetId = from.assetId;
    to.assetNo = from.assetNo;
    to.publishStatus = from.publishStatus;
    to.kind = from.kind;
    to.seriesId = from.seriesId;
    to.seriesNo = from.seriesNo;
    to.seriesTitle = from.seriesTitle;
    to.episodeNo = from.episodeNo;
    to.distributeConsumers = from.distributeConsumers;
    to.distributeSummary = from.distributeSummary;
    to.resolvedAt = from.resolvedAt;
}

} // namespace quillmer::ResolvedAsset
