/*
 * Decodes the upload-ticket answer and brings both forms of its endpoint list to one normalised
 * shape. decode() tries the list as strings first, then as objects. Each reader returns nullopt
 * for a list not of its form, so a mixed list leaves the endpoints absent.
 */
#include "api/uploadTicketResponse.h"

#include "base/text.h"

#include <QJsonArray>

namespace quillmer {
namespace {

// One element that is not a string rejects the list, but a blank string is merely skipped. An
// empty array gives an empty list, not nullopt, so decode() does not go on to fromObjects().
std::optional<QList<TicketEndpoint>> fromStrings(const QJsonArray& array)
{
    QList<TicketEndpoint> out;
    for (const QJsonValue& v : array) {
        if (!v.isString())
            return std::nullopt;
        const QString url = text::trimmed(v.toString());
        if (!url.isEmpty())
            out.append({QString(), QStringLiteral("control+transport"), url});
    }
    return out;
}

// A member of an endpoint object: absent, null or a string; anything else fails the list.
std::optional<QString> member(const QJsonObject& object, const QString& key, bool& failed)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return QString();
    // The flag is set but never cleared here, so the caller can check once after reading several
    // members.
    if (!v.isString()) {
        failed = true;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QList<TicketEndpoint>> fromObjects(const QJsonArray& array)
{
    QList<TicketEndpoint> out;
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject object = v.toObject();
        bool failed = false;
        const auto name = member(object, QStringLiteral("name"), failed);
        const auto role = member(object, QStringLiteral("role"), failed);
        const auto url = member(object, QStringLiteral("url"), failed);
        if (failed)
            return std::nullopt;
        TicketEndpoint endpoint;
        // The dereferences are valid because member() returns nullopt only when it sets failed.
        endpoint.url = text::trimmed(*url);
        if (endpoint.url.isEmpty())
            continue;
        endpoint.name = name->toLower();
        endpoint.role = role->toLower();
        // Runs after the name is lowered, so "QUIC" without a role becomes "transport" and "tcp"
        // becomes "control+transport".
        if (endpoint.role.isEmpty())
            endpoint.role = endpoint.name == u"quic" ? QStringLiteral("transport")
                                                     : QStringLiteral("control+transport");
        out.append(endpoint);
    }
    return out;
}

} // namespace

UploadTicketResponse UploadTicketResponse::decode(const json::Reader& r)
{
    UploadTicketResponse x;
    x.ok = r.optBoolean(u"ok");
    x.ticket = r.optString(u"ticket");
    x.node_id = r.optString(u"node_id");
    x.control_url = r.optString(u"control_url");
    x.expires_at = r.optString(u"expires_at");
    x.message = r.optString(u"message");
    x.capabilities_url = r.optString(u"capabilities_url");

    // Taken from the raw object, so that a value that is not an array is ignored here and does not
    // fail the answer.
    const QJsonValue list = r.object().value(QStringLiteral("endpoints"));
    if (list.isArray()) {
        x.endpoints = fromStrings(list.toArray());
        if (!x.endpoints)
            x.endpoints = fromObjects(list.toArray());
    }
    return x;
}

} // namespace quillmer
