#include "model/taskLogEntry.h"

#include "model/recordJson.h"

using namespace Qt::StringLiterals;

namespace quillmer {

QString rawValue(TaskLogSource source)
{
    return source == TaskLogSource::server ? u"server"_s : u"client"_s;
}

std::optional<TaskLogSource> taskLogSourceFromRaw(QStringView raw)
{
    if (raw == u"client")
        return TaskLogSource::client;
    if (raw == u"server")
        return TaskLogSource::server;
    return std::nullopt;
}

TaskLogEntry TaskLogEntry::decode(const json::Reader& r, UuidSource& ids)
{
    TaskLogEntry e;
    const auto id = recordJson::optUuid(r, u"id");
    e.id = id ? *id : ids.next();
    e.ts = recordJson::date(r, u"ts");
    const QString source = r.string(u"source");
    const auto parsed = taskLogSourceFromRaw(source);
    if (!parsed)
        r.fail(u"source", u"unknown source: "_s + source);
    e.source = *parsed;
    e.stage = r.optString(u"stage");
    e.code = r.string(u"code");
    e.message = r.string(u"message");
    e.serverTs = r.optInteger(u"serverTs");
    e.params = r.optString(u"params");
    e.curl = r.optString(u"curl");
    // A line whose names cannot all be read (a kind a newer client wrote, a damaged element) is
    // kept, and its task with it: it is masked as the lines stored before names were kept.
    try {
        e.names = r.optRecords<WrittenName>(u"names");
    } catch (const json::DecodeError&) {
        e.names.reset();
    }
    return e;
}

QJsonObject TaskLogEntry::encode() const
{
    json::Writer w;
    w.set(u"id"_s, recordJson::uuidValue(id))
        .set(u"ts"_s, recordJson::dateValue(ts))
        .set(u"source"_s, rawValue(source))
        .setOptional(u"stage"_s, stage)
        .set(u"code"_s, code)
        .set(u"message"_s, message)
        .setOptional(u"serverTs"_s, serverTs)
        .setOptional(u"params"_s, params)
        .setOptional(u"curl"_s, curl);
    if (names)
        w.set(u"names"_s, recordJson::recordArray(*names));
    return w.object();
}

} // namespace quillmer
