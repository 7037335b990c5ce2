/*
 * Maps an upload target to and from JSON and derives its identity and display texts. Decoding
 * stores the values as received, without trimming or defaults, and encoding writes them back under
 * the same keys. Cleaning up happens only in the display methods, so what is shown can differ from
 * what is stored.
 */
#include "model/syncTargetInfo.h"

#include "base/text.h"

using namespace Qt::StringLiterals;

namespace quillmer {

SyncTargetInfo SyncTargetInfo::decode(const json::Reader& r)
{
    SyncTargetInfo t;
    t.target_key = r.optString(u"target_key");
    // The node key and node_id are the only members read as required; id() and displayName() build
    // on them without a fallback.
    t.collector_node_pk = r.integer(u"collector_node_pk");
    t.node_id = r.string(u"node_id");
    t.name = r.optString(u"name");
    t.status = r.optBoolean(u"status");
    t.online = r.optBoolean(u"online");
    t.audit_status = r.optString(u"audit_status");
    t.last_heartbeat_at = r.optString(u"last_heartbeat_at");
    t.client_version = r.optString(u"client_version");
    t.client_kind = r.optString(u"client_kind");
    t.host = r.optString(u"host");
    t.ssh_host = r.optString(u"ssh_host");
    t.storage_path = r.optString(u"storage_path");
    t.incoming_rel_path = r.optString(u"incoming_rel_path");
    t.incoming_abs_path = r.optString(u"incoming_abs_path");
    t.ql_incoming_path = r.optString(u"ql_incoming_path");
    t.category = r.optString(u"category");
    t.inbox_enabled = r.optBoolean(u"inbox_enabled");
    t.inbox_configured = r.optBoolean(u"inbox_configured");
    t.inbox_installed = r.optBoolean(u"inbox_installed");
    t.inbox_live = r.optBoolean(u"inbox_live");
    t.inbox_hint = r.optString(u"inbox_hint");
    t.direct_upload = r.optBoolean(u"direct_upload");
    t.control_url = r.optString(u"control_url");
    t.disk_hint = r.optString(u"disk_hint");
    t.is_default = r.optBoolean(u"is_default");
    t.selectable = r.optBoolean(u"selectable");
    return t;
}

QJsonObject SyncTargetInfo::encode() const
{
    json::Writer w;
    w.setOptional(u"target_key"_s, target_key)
        .set(u"collector_node_pk"_s, collector_node_pk)
        .set(u"node_id"_s, node_id)
        .setOptional(u"name"_s, name)
        .setOptional(u"status"_s, status)
        .setOptional(u"online"_s, online)
        .setOptional(u"audit_status"_s, audit_status)
        .setOptional(u"last_heartbeat_at"_s, last_heartbeat_at)
        .setOptional(u"client_version"_s, client_version)
        .setOptional(u"client_kind"_s, client_kind)
        .setOptional(u"host"_s, host)
        .setOptional(u"ssh_host"_s, ssh_host)
        .setOptional(u"storage_path"_s, storage_path)
        .setOptional(u"incoming_rel_path"_s, incoming_rel_path)
        .setOptional(u"incoming_abs_path"_s, incoming_abs_path)
        .setOptional(u"ql_incoming_path"_s, ql_incoming_path)
        .setOptional(u"category"_s, category)
        .setOptional(u"inbox_enabled"_s, inbox_enabled)
        .setOptional(u"inbox_configured"_s, inbox_configured)
        .setOptional(u"inbox_installed"_s, inbox_installed)
        .setOptional(u"inbox_live"_s, inbox_live)
        .setOptional(u"inbox_hint"_s, inbox_hint)
        .setOptional(u"direct_upload"_s, direct_upload)
        .setOptional(u"control_url"_s, control_url)
        .setOptional(u"disk_hint"_s, disk_hint)
        .setOptional(u"is_default"_s, is_default)
        .setOptional(u"selectable"_s, selectable);
    return w.object();
}

QString SyncTargetInfo::id() const
{
    if (target_key && !target_key->isEmpty())
        return *target_key;
    // Node 7 with path "in" and category "short" gives "7|in|short", and with neither gives "7||".
    // The parts are not trimmed, so categories that differ only in outer blanks yield different
    // ids.
    return QString::number(collector_node_pk) + u'|' + incoming_rel_path.value_or(QString()) + u'|'
        + category.value_or(QString());
}

QString SyncTargetInfo::displayName() const
{
    const QString n = text::trimmed(name.value_or(QString()));
    // Repeating the id as a name would say nothing new: name "n1" on node "n1" gives "n1", while
    // name "Main" gives "Main（n1）".
    if (n.isEmpty() || n == node_id)
        return node_id;
    return n + u"（" + node_id + u"）";
}

// Tries the sources in order: the absolute path given, then ql_incoming_path, then a path joined
// from storage and relative parts. Each is trimmed first, so a blank value counts as missing and
// the next source is tried.
std::optional<QString> SyncTargetInfo::displayIncomingAbsPath() const
{
    const QString absolute = text::trimmed(incoming_abs_path.value_or(QString()));
    if (!absolute.isEmpty())
        return absolute;
    const QString platformPath = text::trimmed(ql_incoming_path.value_or(QString()));
    if (!platformPath.isEmpty())
        return platformPath;

    const QString storage = text::trimmed(storage_path.value_or(QString()));
    // Outer slashes are dropped so that the join below puts exactly one between the two parts; a
    // path of slashes only counts as missing.
    const QString relative = text::trimmedSlashes(incoming_rel_path.value_or(QString()));
    if (storage.isEmpty() && relative.isEmpty())
        return std::nullopt;
    // Without a storage path the result is just the relative part, with no leading slash.
    if (storage.isEmpty())
        return relative;
    if (relative.isEmpty())
        return storage;
    const QString joined = text::trimmedSlashes(storage) + u'/' + relative;
    // Trimming the storage path also removed its leading slash, so it is put back if there was
    // one: "/data" and "in/a" give "/data/in/a", while "data" gives "data/in/a".
    return storage.startsWith(u'/') ? QString(u'/' + joined) : joined;
}

} // namespace quillmer
