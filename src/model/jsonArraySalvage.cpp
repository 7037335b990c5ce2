#include "model/jsonArraySalvage.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <optional>

namespace quillmer::JsonArraySalvage {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Parses one piece of the list as a JSON value; none when it does not parse whole.
std::optional<QJsonValue> parsedElement(const QByteArray& piece)
{
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + piece + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().at(0);
}

} // namespace

QJsonArray readableElements(const QByteArray& text)
{
    QJsonArray out;
    qsizetype at = 0;
    while (at < text.size() && isSpace(text.at(at)))
        ++at;
    if (at >= text.size() || text.at(at) != '[')
        return out;
    ++at;
    qsizetype start = at;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (; at < text.size(); ++at) {
        const char c = text.at(at);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ']')) {
            if (const std::optional<QJsonValue> element = parsedElement(text.mid(start, at - start)))
                out.append(*element);
            if (c == ']')
                break;
            start = at + 1;
        }
    }
    // Cut off right after an object or list: that last one is whole. A number or word cut short
    // could still parse, as another value, so a bare one is not taken.
    if (at >= text.size() && depth == 0 && !inString) {
        const QByteArray rest = text.mid(start).trimmed();
        if (rest.endsWith('}') || rest.endsWith(']'))
            if (const std::optional<QJsonValue> element = parsedElement(rest))
                out.append(*element);
    }
    return out;
}

} // namespace quillmer::JsonArraySalvage
