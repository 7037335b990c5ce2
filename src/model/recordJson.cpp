#include "model/recordJson.h"

#include "base/referenceDate.h"
#include "base/uuidSource.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillmer::recordJson {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the canonical 8-4-4-4-12 hexadecimal form counts as a UUID; QUuid alone would also take
// braces and turn anything unreadable into the nil UUID.
bool isCanonicalUuid(const QString& s)
{
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

// A number too far out to be a date stands for the farthest date there is. Encoding writes any
// date it holds, such as one made from a node's event time in microseconds; refusing it here would
// make the whole stored list that holds it unreadable.
QDateTime toDate(const json::Reader& r, QStringView key, double seconds)
{
    constexpr double kFarthest = 1e14; // about three million years, the span referenceDate covers
    const QDateTime date = referenceDate::fromSeconds(std::clamp(seconds, -kFarthest, kFarthest));
    if (!date.isValid())
        r.fail(key, u"not a date"_s);
    return date;
}

QUuid toUuid(const json::Reader& r, QStringView key, const QString& text)
{
    if (!isCanonicalUuid(text))
        r.fail(key, u"not a UUID: "_s + text);
    return QUuid::fromString(text);
}

} // namespace

QDateTime date(const json::Reader& r, QStringView key)
{
    return toDate(r, key, r.number(key));
}

std::optional<QDateTime> optDate(const json::Reader& r, QStringView key)
{
    if (auto seconds = r.optNumber(key))
        return toDate(r, key, *seconds);
    return std::nullopt;
}

QUuid uuid(const json::Reader& r, QStringView key)
{
    return toUuid(r, key, r.string(key));
}

std::optional<QUuid> optUuid(const json::Reader& r, QStringView key)
{
    if (auto text = r.optString(key))
        return toUuid(r, key, *text);
    return std::nullopt;
}

QByteArray bytes(const json::Reader& r, QStringView key)
{
    const auto decoded = QByteArray::fromBase64Encoding(r.string(key).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        r.fail(key, u"not Base64"_s);
    return *decoded;
}

QJsonValue dateValue(const QDateTime& date)
{
    return date.isValid() ? referenceDate::toSeconds(date) : 0.0;
}

QJsonValue uuidValue(const QUuid& uuid)
{
    return uuidString(uuid);
}

QJsonArray stringArray(const QList<QString>& strings)
{
    QJsonArray array;
    for (const QString& s : strings)
        array.append(s);
    return array;
}

void setOptionalDate(json::Writer& w, const QString& key, const std::optional<QDateTime>& date)
{
    if (date)
        w.set(key, dateValue(*date));
}

void setOptionalUuid(json::Writer& w, const QString& key, const std::optional<QUuid>& uuid)
{
    if (uuid)
        w.set(key, uuidValue(*uuid));
}

void setOptionalStrings(json::Writer& w, const QString& key, const std::optional<QList<QString>>& strings)
{
    if (strings)
        w.set(key, stringArray(*strings));
}

void setOptionalFinite(json::Writer& w, const QString& key, const std::optional<double>& value)
{
    if (value && std::isfinite(*value))
        w.set(key, *value);
}

} // namespace quillmer::recordJson
