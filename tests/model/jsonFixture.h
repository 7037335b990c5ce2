#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

namespace quillmer::test {

inline QJsonObject object(const char* json)
{
    return json::parseObject(QByteArray(json));
}

// The member path a decoding failure names, or "<decoded>" when the document decodes.
template <json::Decodable T>
QString failurePath(const char* json)
{
    try {
        T::decode(json::Reader(object(json)));
    } catch (const json::DecodeError& e) {
        return e.path();
    }
    return QStringLiteral("<decoded>");
}

template <json::Decodable T>
T decoded(const char* json)
{
    return T::decode(json::Reader(object(json)));
}

// Encoding a decoded record and decoding it again gives the same record.
template <json::Decodable T>
void expectRoundTrip(const T& record)
{
    EXPECT_EQ(T::decode(json::Reader(record.encode())), record);
}

} // namespace quillmer::test
