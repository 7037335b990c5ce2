#pragma once

#include <QJsonArray>
#include <QList>
#include <QStringView>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// A node's list of chunk indices, read tolerantly: integers are kept in order (duplicates too),
// strings, fractions, out-of-range numbers and booleans are skipped. A null, an object or a nested
// array inside the list fails the whole reply, as does a value that is not a list at all.
struct LenientIntArray {
    QList<qint64> values;

    bool operator==(const LenientIntArray&) const = default;

    // Reads the member `key` of `r`; absent when the member is missing or null.
    static std::optional<LenientIntArray> optMember(const json::Reader& r, QStringView key);
};

} // namespace quillmer
