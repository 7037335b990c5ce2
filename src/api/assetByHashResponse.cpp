/*
 * Copies a JSON answer into typed optional fields, with the top-level decode handing nested
 * objects and the list to the record types above it. Keys are spelled exactly as the fields, but
 * they are separate literals, so renaming a field leaves the wire name unchanged. No values are
 * checked against each other.
 */
#include "api/assetByHashResponse.h"

namespace quillmer {

AssetByHashResponse::AssetInfo AssetByHashResponse::AssetInfo::decode(const json::Reader& r)
{
    AssetInfo x;
    x.id = r.optInteger(u"id");
    x.asset_no = r.optString(u"asset_no");
    x.title = r.optString(u"title");
    x.kind = r.optInteger(u"kind");
    x.publish_status = r.optString(u"publish_status");
    x.series_id = r.optInteger(u"series_id");
    x.episode_no = r.optInteger(u"episode_no");
    x.video_url = r.optString(u"video_url");
    x.cover_plain_url = r.optString(u"cover_plain_url");
    x.source_product = r.optString(u"source_product");
    x.source_table = r.optString(u"source_table");
    x.task_no = r.optString(u"task_no");
    return x;
}

AssetByHashResponse::SeriesInfo AssetByHashResponse::SeriesInfo::decode(const json::Reader& r)
{
    SeriesInfo x;
    x.id = r.optInteger(u"id");
    x.series_no = r.optString(u"series_no");
    x.title = r.optString(u"title");
    x.episode_no = r.optInteger(u"episode_no");
    x.episode_title = r.optString(u"episode_title");
    return x;
}

AssetByHashResponse::DistributeItem AssetByHashResponse::DistributeItem::decode(const json::Reader& r)
{
    DistributeItem x;
    x.consumer_code = r.optString(u"consumer_code");
    x.status = r.optString(u"status");
    x.batch_no = r.optString(u"batch_no");
    x.updated_at = r.optString(u"updated_at");
    x.source = r.optString(u"source");
    return x;
}

AssetByHashResponse AssetByHashResponse::decode(const json::Reader& r)
{
    AssetByHashResponse x;
    // Both flags are only stored: neither decides whether the rest is read, so a caller has to
    // look at them before using the asset.
    x.ok = r.optBoolean(u"ok");
    x.found = r.optBoolean(u"found");
    x.content_hash = r.optString(u"content_hash");
    x.message = r.optString(u"message");
    x.asset = r.optRecord<AssetInfo>(u"asset");
    x.series = r.optRecord<SeriesInfo>(u"series");
    // The optional around the list lets an absent member stay distinct from an empty list.
    x.distribute = r.optRecords<DistributeItem>(u"distribute");
    return x;
}

} // namespace quillmer
