#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QUuid>

#include <optional>

// JSON forms the stored records share beyond the plain member types: dates as seconds since
// 2001-01-01 UTC, UUIDs as upper-case strings, byte strings as Base64, lists of strings and records.
namespace quillmer::recordJson {

QDateTime date(const json::Reader& r, QStringView key);
std::optional<QDateTime> optDate(const json::Reader& r, QStringView key);
QUuid uuid(const json::Reader& r, QStringView key);
std::optional<QUuid> optUuid(const json::Reader& r, QStringView key);
QByteArray bytes(const json::Reader& r, QStringView key);

// An invalid date (a default-constructed record) is written as the reference date itself.
QJsonValue dateValue(const QDateTime& date);
QJsonValue uuidValue(const QUuid& uuid);
QJsonArray stringArray(const QList<QString>& strings);

template <class T>
QJsonArray recordArray(const QList<T>& records)
{
    QJsonArray array;
    for (const T& record : records)
        array.append(record.encode());
    return array;
}

void setOptionalDate(json::Writer& w, const QString& key, const std::optional<QDateTime>& date);
void setOptionalUuid(json::Writer& w, const QString& key, const std::optional<QUuid>& uuid);
void setOptionalStrings(json::Writer& w, const QString& key, const std::optional<QList<QString>>& strings);
// A modification time that is not a finite number has no JSON form; it is left out rather than
// making the whole document unwritable.
void setOptionalFinite(json::Writer& w, const QString& key, const std::optional<double>& value);

} // namespace quillmer::recordJson
