/*
 * Maps the upload destination to and from a JSON object, one member at a time under the field's
 * own name. decode and encode have to list the same keys: one left out on either side is lost when
 * a target is written and read back.
 */
#include "model/uploadTarget.h"

#include "model/recordJson.h"

using namespace Qt::StringLiterals;

namespace quillmer {

UploadTarget UploadTarget::decode(const json::Reader& r)
{
    UploadTarget t;
    // Members read through the opt calls land in optional fields, so an absent limit or flag stays
    // distinct from 0 or false.
    t.node_id = r.optString(u"node_id");
    t.collector_node_pk = r.optInteger(u"collector_node_pk");
    // The one required member, and so the one plain QString in the struct.
    t.incoming_rel_path = r.string(u"incoming_rel_path");
    t.upload_base_url = r.optString(u"upload_base_url");
    t.use_api_inbox = r.optBoolean(u"use_api_inbox");
    t.inbox_path_prefix = r.optString(u"inbox_path_prefix");
    t.category = r.optString(u"category");
    t.max_concurrency = r.optInteger(u"max_concurrency");
    t.rate_limit_bps = r.optInteger(u"rate_limit_bps");
    t.direct_upload = r.optBoolean(u"direct_upload");
    t.control_url = r.optString(u"control_url");
    t.capabilities_url = r.optString(u"capabilities_url");
    t.node_endpoints = r.optStrings(u"node_endpoints");
    t.ticket_path = r.optString(u"ticket_path");
    return t;
}

QJsonObject UploadTarget::encode() const
{
    json::Writer w;
    w.setOptional(u"node_id"_s, node_id)
        .setOptional(u"collector_node_pk"_s, collector_node_pk)
        .set(u"incoming_rel_path"_s, incoming_rel_path)
        .setOptional(u"upload_base_url"_s, upload_base_url)
        .setOptional(u"use_api_inbox"_s, use_api_inbox)
        .setOptional(u"inbox_path_prefix"_s, inbox_path_prefix)
        .setOptional(u"category"_s, category)
        .setOptional(u"max_concurrency"_s, max_concurrency)
        .setOptional(u"rate_limit_bps"_s, rate_limit_bps)
        .setOptional(u"direct_upload"_s, direct_upload)
        .setOptional(u"control_url"_s, control_url)
        .setOptional(u"capabilities_url"_s, capabilities_url);
    // The list helper takes the writer as an argument, so it interrupts the chain, which resumes
    // on the same writer.
    recordJson::setOptionalStrings(w, u"node_endpoints"_s, node_endpoints);
    w.setOptional(u"ticket_path"_s, ticket_path);
    return w.object();
}

} // namespace quillmer
