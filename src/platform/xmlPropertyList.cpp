#include "platform/xmlPropertyList.h"

#include <QXmlStreamReader>

namespace quillmer::XmlPropertyList {

namespace {

// Property-list element names of the values; anything else is not a property list.
bool isScalar(QStringView name)
{
    return name == u"string" || name == u"integer" || name == u"real" || name == u"date" || name == u"data";
}

bool isBoolean(QStringView name)
{
    return name == u"true" || name == u"false";
}

// Containers nested deeper than this are refused: reading them would only exhaust the stack.
constexpr int kMaxDepth = 256;

// Reads one value whose start element is current; leaves the reader on its end element.
// `text` receives the content of a <string>. False on anything that is not a property-list value.
// `depth` counts the containers around the value.
bool readValue(QXmlStreamReader& xml, QString* text, int depth);

bool readContainer(QXmlStreamReader& xml, bool isDictionary, int depth)
{
    bool expectKey = isDictionary;
    while (xml.readNextStartElement()) {
        if (isDictionary && expectKey) {
            if (xml.name() != u"key")
                return false;
            xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                return false;
        } else if (!readValue(xml, nullptr, depth)) {
            return false;
        }
        if (isDictionary)
            expectKey = !expectKey;
    }
    return !xml.hasError() && (!isDictionary || expectKey);
}

bool readValue(QXmlStreamReader& xml, QString* text, int depth)
{
    const QStringView name = xml.name();
    if (name == u"dict" || name == u"array")
        return depth < kMaxDepth && readContainer(xml, name == u"dict", depth + 1);
    if (isBoolean(name)) {
        xml.skipCurrentElement();
        return !xml.hasError();
    }
    if (!isScalar(name))
        return false;
    const bool isString = name == u"string";
    const QString content = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return false;
    if (text && isString)
        *text = content;
    return true;
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks the UTF-16 units themselves: a surrogate without its partner is no character at all, and
// would be written as something else than it is.
bool isXmlText(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXmlCharacter(c.unicode()))
            return false;
    }
    return true;
}

// The text as element content that every XML reader gives back unchanged. Besides the markup
// characters, the line ends and white-space controls go as character references: a reader turns a
// literal carriage return (alone or before a line feed) into a line feed, an XML 1.1 reader does
// the same with NEL and LINE SEPARATOR, and a reader that normalises white space would turn a tab
// or a line feed into a space. A reference is never normalised.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case 0x9:
        case 0xA:
        case 0xD:
        case 0x85:
        case 0x2028:
            out += QStringLiteral("&#") + QString::number(c.unicode()) + u';';
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<QMap<QString, QString>> readStringDictionary(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        return std::nullopt;

    QMap<QString, QString> values;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key")
            return std::nullopt;
        const QString key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError() || !xml.readNextStartElement())
            return std::nullopt;
        const bool isString = xml.name() == u"string";
        QString text;
        if (!readValue(xml, &text, 1))
            return std::nullopt;
        if (isString)
            values.insert(key, text);
    }
    if (xml.hasError())
        return std::nullopt;
    // Nothing but the end of <plist> may follow the root dictionary.
    if (xml.readNextStartElement())
        return std::nullopt;
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return values;
}

std::optional<QByteArray> writeStringDictionary(const QMap<QString, QString>& values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!isXmlText(it.key()) || !isXmlText(it.value()))
            return std::nullopt;

    // The layout Apple's own writer uses: one member per line, indented by tabs.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n"
                                 "<dict>\n");
    for (auto it = values.begin(); it != values.end(); ++it) {
        xml += QStringLiteral("\t<key>") + escaped(it.key()) + QStringLiteral("</key>\n");
        xml += QStringLiteral("\t<string>") + escaped(it.value()) + QStringLiteral("</string>\n");
    }
    xml += QStringLiteral("</dict>\n</plist>\n");
    return xml.toUtf8();
}

} // namespace quillmer::XmlPropertyList
