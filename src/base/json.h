#pragma once

#include "base/error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The decoding and encoding rules every JSON record of the client shares:
// - a missing member and a JSON null both mean "absent";
// - a present member of the wrong JSON type fails the whole record, naming the member;
// - unknown members are ignored;
// - integers accept integral numbers within int64 only (5.0 yes, 5.5 no);
// - booleans are true or false only;
// - absent optionals are left out on encode, never written as null.
namespace quillmer::json {

class DecodeError : public Error {
public:
    DecodeError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    QString description() const override;

private:
    QString m_path;
    QString m_reason;
};

class Reader;

// A record type T decodes itself with `static T decode(const json::Reader&)`.
template <class T>
concept Decodable = requires(const Reader& r)
{
    {T::decode(r)};
};

// Reads the members of one JSON object. `path` names the object in error reasons
// ("profile.default_target"), so a failure deep inside a document says where it is.
class Reader {
public:
    explicit Reader(QJsonObject object, QString path = {});

    const QJsonObject& object() const { return m_object; }
    const QString& path() const { return m_path; }

    // True when the member is present and not null.
    bool has(QStringView key) const;

    QString string(QStringView key) const;
    std::optional<QString> optString(QStringView key) const;
    qint64 integer(QStringView key) const;
    std::optional<qint64> optInteger(QStringView key) const;
    double number(QStringView key) const;
    std::optional<double> optNumber(QStringView key) const;
    bool boolean(QStringView key) const;
    std::optional<bool> optBoolean(QStringView key) const;
    QJsonObject jsonObject(QStringView key) const;
    std::optional<QJsonObject> optJsonObject(QStringView key) const;
    QJsonArray jsonArray(QStringView key) const;
    std::optional<QJsonArray> optJsonArray(QStringView key) const;

    template <Decodable T>
    T record(QStringView key) const
    {
        return T::decode(child(jsonObject(key), key));
    }

    template <Decodable T>
    std::optional<T> optRecord(QStringView key) const
    {
        if (auto o = optJsonObject(key))
            return T::decode(child(*o, key));
        return std::nullopt;
    }

    // An array of records; one element of the wrong shape fails the whole array.
    template <Decodable T>
    std::optional<QList<T>> optRecords(QStringView key) const
    {
        auto array = optJsonArray(key);
        if (!array)
            return std::nullopt;
        QList<T> out;
        out.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i)
            out.append(T::decode(element(*array, i, key)));
        return out;
    }

    std::optional<QList<QString>> optStrings(QStringView key) const;

    // Errors raised by record decoders for rules beyond the member types.
    [[noreturn]] void fail(QStringView key, const QString& reason) const;

    // The path of a member of this object, for nested readers and error reasons.
    QString memberPath(QStringView key) const;

private:
    std::optional<QJsonValue> present(QStringView key) const;
    Reader child(QJsonObject object, QStringView key) const;
    Reader element(const QJsonArray& array, qsizetype index, QStringView key) const;

    QJsonObject m_object;
    QString m_path;
};

// Integral value of a JSON number, or none for a fraction, a non-number or a value past int64.
std::optional<qint64> integralValue(const QJsonValue& value);

// Parses a document whose top level is an object; throws DecodeError otherwise.
QJsonObject parseObject(const QByteArray& bytes);

// Decodes a whole record from bytes.
template <Decodable T>
T decodeDocument(const QByteArray& bytes)
{
    return T::decode(Reader(parseObject(bytes)));
}

// Builds one JSON object, leaving absent optionals out.
class Writer {
public:
    Writer& set(const QString& key, const QJsonValue& value);

    template <class T>
    Writer& setOptional(const QString& key, const std::optional<T>& value)
    {
        if (value)
            set(key, toValue(*value));
        return *this;
    }

    const QJsonObject& object() const { return m_object; }

private:
    template <class T>
    static QJsonValue toValue(const T& value)
    {
        if constexpr (requires { value.encode(); })
            return value.encode();
        else
            return QJsonValue(value);
    }

    QJsonObject m_object;
};

// Stored and exported documents: indented, keys in ascending order.
QByteArray writePretty(const QJsonObject& object);
// One line, keys in ascending order (request bodies, curl replays).
QByteArray writeCompact(const QJsonObject& object);

} // namespace quillmer::json
