/*
 * Decodes JSON objects through typed getters and writes them back. Each opt getter goes through
 * present(), directly or by way of another getter, so null and missing are treated alike, and a
 * value of the wrong type throws; the required getters wrap these and throw on absence too. Nested
 * readers carry a growing path, which lets a DecodeError name the exact member at fault.
 */
#include "base/json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace quillmer::json {

namespace {

// Names the type for error reasons; an undefined value is reported as "null" too.
QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    default:
        return QStringLiteral("null");
    }
}

} // namespace

DecodeError::DecodeError(QString path, QString reason)
    : m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

QString DecodeError::description() const
{
    // The path is empty for failures of the document as a whole, so the brackets are dropped.
    if (m_path.isEmpty())
        return QStringLiteral("数据格式错误：%1").arg(m_reason);
    return QStringLiteral("数据格式错误：%1（%2）").arg(m_reason, m_path);
}

std::optional<qint64> integralValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit int64 exactly; toInteger() refuses fractions and
    // values it cannot represent, so two different fallbacks tell a refusal apart.
    const qint64 a = value.toInteger(0);
    // 5.5 gives 0 and then 1, the two fallbacks, and is refused; 5.0 gives 5 both times. A real 0
    // or 1 also comes back equal from both calls.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

Reader::Reader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

// Joins with a dot: "default_target" inside "profile" becomes "profile.default_target". At the
// root the key stands alone.
QString Reader::memberPath(QStringView key) const
{
    if (m_path.isEmpty())
        return key.toString();
    return m_path + u'.' + key;
}

void Reader::fail(QStringView key, const QString& reason) const
{
    throw DecodeError(memberPath(key), reason);
}

// The one place that treats null as absent, so the getters never report a null member as a wrong
// type.
std::optional<QJsonValue> Reader::present(QStringView key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

bool Reader::has(QStringView key) const
{
    return present(key).has_value();
}

namespace {

// Marked noreturn, so the getters can use the value right after their type check.
[[noreturn]] void wrongType(const Reader& r, QStringView key, const char* expected, const QJsonValue& v)
{
    r.fail(key, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), typeName(v)));
}

} // namespace

std::optional<QString> Reader::optString(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        wrongType(*this, key, "string", *v);
    return v->toString();
}

// Only absence fails; a present empty string is returned as it is.
QString Reader::string(QStringView key) const
{
    if (auto s = optString(key))
        return *s;
    fail(key, QStringLiteral("missing"));
}

std::optional<qint64> Reader::optInteger(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    // Checked before the conversion so that text reports its type, while a fraction such as 5.5
    // reports its value.
    if (!v->isDouble())
        wrongType(*this, key, "integer", *v);
    auto i = integralValue(*v);
    if (!i)
        fail(key, QStringLiteral("expected integer, found %1").arg(v->toDouble()));
    return i;
}

qint64 Reader::integer(QStringView key) const
{
    if (auto i = optInteger(key))
        return *i;
    fail(key, QStringLiteral("missing"));
}

// Takes whole numbers and fractions alike, unlike optInteger().
std::optional<double> Reader::optNumber(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        wrongType(*this, key, "number", *v);
    return v->toDouble();
}

double Reader::number(QStringView key) const
{
    if (auto d = optNumber(key))
        return *d;
    fail(key, QStringLiteral("missing"));
}

std::optional<bool> Reader::optBoolean(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isBool())
        wrongType(*this, key, "boolean", *v);
    return v->toBool();
}

bool Reader::boolean(QStringView key) const
{
    // Tests whether the optional holds a value, not the value itself, so a present false is
    // returned and does not count as missing.
    if (auto b = optBoolean(key))
        return *b;
    fail(key, QStringLiteral("missing"));
}

std::optional<QJsonObject> Reader::optJsonObject(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isObject())
        wrongType(*this, key, "object", *v);
    return v->toObject();
}

QJsonObject Reader::jsonObject(QStringView key) const
{
    if (auto o = optJsonObject(key))
        return *o;
    fail(key, QStringLiteral("missing"));
}

std::optional<QJsonArray> Reader::optJsonArray(QStringView key) const
{
    auto v = present(key);
    if (!v)
        return std::nullopt;
    if (!v->isArray())
        wrongType(*this, key, "array", *v);
    return v->toArray();
}

QJsonArray Reader::jsonArray(QStringView key) const
{
    if (auto a = optJsonArray(key))
        return *a;
    fail(key, QStringLiteral("missing"));
}

// All or nothing: one element that is not a string fails the whole list. Here a null element is an
// error, not an absent value.
std::optional<QList<QString>> Reader::optStrings(QStringView key) const
{
    auto array = optJsonArray(key);
    if (!array)
        return std::nullopt;
    QList<QString> out;
    out.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue v = array->at(i);
        // The index joins the path, so a bad third entry of "tags" is reported as "tags[2]".
        if (!v.isString())
            throw DecodeError(memberPath(key) + QStringLiteral("[%1]").arg(i),
                              QStringLiteral("expected string, found %1").arg(typeName(v)));
        out.append(v.toString());
    }
    return out;
}

// Passes the extended path on, so errors inside the nested object start from the outermost record.
Reader Reader::child(QJsonObject object, QStringView key) const
{
    return Reader(std::move(object), memberPath(key));
}

Reader Reader::element(const QJsonArray& array, qsizetype index, QStringView key) const
{
    // Built before the type check because both the error and the nested reader need it.
    const QString path = memberPath(key) + QStringLiteral("[%1]").arg(index);
    const QJsonValue v = array.at(index);
    if (!v.isObject())
        throw DecodeError(path, QStringLiteral("expected object, found %1").arg(typeName(v)));
    return Reader(v.toObject(), path);
}

// Malformed text and a top level that is not an object both throw with an empty path, since no
// member can be named yet; a syntax error also gives its offset.
QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError({},
                          QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        throw DecodeError({}, QStringLiteral("expected a JSON object"));
    return doc.object();
}

// A key set twice keeps the later value. Returning the writer lets calls be chained.
Writer& Writer::set(const QString& key, const QJsonValue& value)
{
    m_object.insert(key, value);
    return *this;
}

QByteArray writePretty(const QJsonObject& object)
{
    // QJsonObject keeps its members sorted by key, so both forms come out in ascending order.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Differs from writePretty() only in white space; the key order is the same.
QByteArray writeCompact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace quillmer::json
