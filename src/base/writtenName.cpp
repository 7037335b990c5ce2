/*
 * Reads and writes a name, its kind and its optional field as a JSON object, with one table
 * serving both directions so that a kind is spelled the same in each.
 */
#include "base/writtenName.h"

using namespace Qt::StringLiterals;

namespace quillmer {

namespace {

// A new Kind needs a row here, or decode refuses its text and encode leaves raw empty.
constexpr std::pair<WrittenName::Kind, QStringView> kRawKinds[] = {
    {WrittenName::Kind::file, u"file"},
    {WrittenName::Kind::folder, u"folder"},
    {WrittenName::Kind::filePath, u"file_path"},
    {WrittenName::Kind::folderPath, u"folder_path"},
};

} // namespace

WrittenName WrittenName::decode(const json::Reader& r)
{
    WrittenName name;
    name.field = r.optString(u"field").value_or(QString());
    name.value = r.string(u"value");
    const QString kind = r.string(u"kind");
    for (const auto& [value, raw] : kRawKinds) {
        if (raw == kind) {
            name.kind = value;
            return name;
        }
    }
    r.fail(u"kind", u"unknown kind: "_s + kind);
}

QJsonObject WrittenName::encode() const
{
    QString raw;
    for (const auto& [value, text] : kRawKinds) {
        if (value == kind)
            raw = text.toString();
    }
    json::Writer w;
    // A missing field is read as empty and an empty one is not written, so a round trip does not
    // tell the two apart.
    if (!field.isEmpty())
        w.set(u"field"_s, field);
    w.set(u"value"_s, value).set(u"kind"_s, raw);
    return w.object();
}

} // namespace quillmer
