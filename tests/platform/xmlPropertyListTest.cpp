/*
 * Checks XmlPropertyList in both directions: dictionaries of strings are written and read back,
 * and input that does not fit is refused. Python's plistlib serves as a second reader, so an error
 * that our writer and reader share would still show. A refusal is a result that tests false,
 * distinct from an empty dictionary. Both directions refuse as a whole and return no partial
 * result.
 */
#include "platform/xmlPropertyList.h"
#include "support/tempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// The dictionaries of property-list files as Python's plistlib (over expat) reads them, in the
// order of the paths; empty when it cannot read them all.
QList<QMap<QString, QString>> readByPython(const QStringList& paths)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without python3 the list is empty and the comparison with the written dictionaries fails;
    // the test is not skipped.
    if (python.isEmpty())
        return {};
    QProcess process;
    // The script prints one JSON array with an object for each path. json.dump escapes non-ASCII
    // characters by default, so the encoding of standard output cannot change the texts.
    process.start(python,
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("import json, plistlib, sys\n"
                                             "json.dump([plistlib.load(open(p, 'rb')) for p in sys.argv[1:]], "
                                             "sys.stdout)\n")}
                      + paths);
    // waitForFinished is also false when the process did not start. A file that plistlib cannot
    // load ends the script with a non-zero code, so one bad file discards the results of all.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QList<QMap<QString, QString>> dictionaries;
    for (const QJsonValue& entry : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        QMap<QString, QString> values;
        const QJsonObject object = entry.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            values.insert(it.key(), it.value().toString());
        dictionaries.append(values);
    }
    return dictionaries;
}

} // namespace

TEST(XmlPropertyList, WrittenDictionariesReadBackExactly)
{
    // The values cover characters that XML must escape, spaces at both ends, non-ASCII text and a
    // null string. The null one reads back as empty, which QString compares as equal.
    const QMap<QString, QString> values{
        {QStringLiteral("api_base_url"), QStringLiteral("https://a.example/x?a=1&b=<2>")},
        {QStringLiteral("device_id"), QStringLiteral("  用户 \"设备\" ")},
        {QStringLiteral("empty"), QString()},
    };
    const auto bytes = XmlPropertyList::writeStringDictionary(values);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bytes->contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""));
    EXPECT_TRUE(bytes->contains("<plist version=\"1.0\">"));
    // QMap iterates in key order, so the members are written sorted.
    EXPECT_LT(bytes->indexOf("api_base_url"), bytes->indexOf("device_id"));
    EXPECT_EQ(XmlPropertyList::readStringDictionary(*bytes), values);
}

// Every text the writer accepts comes back exactly, from our reader and from another one, as key
// and as value: XML readers turn a literal carriage return into a line feed, and a reader that
// normalises white space would change tabs and line feeds.
TEST(XmlPropertyList, EveryAcceptedTextComesBackExactlyThroughTheFile)
{
    // Texts that already look like markup, such as "&amp;" or "&#13;", must come back literally,
    // so the ampersand itself has to be escaped. "]]>" may not stand unescaped in XML text. U+0085
    // and U+2028 are line ends in XML 1.1 but ordinary characters in 1.0.
    const QString texts[] = {
        QStringLiteral("\r"),
        QStringLiteral("a\r\nb"),
        QStringLiteral("a\rb\r"),
        QStringLiteral("\n\n"),
        QStringLiteral("\t"),
        QStringLiteral("a\tb"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral(" \t\r\n "),
        QStringLiteral("<>&\"'"),
        QStringLiteral("&amp; &#13; <![CDATA[x]]> ]]>"),
        QStringLiteral("<id> \r2e4"),
        QStringLiteral("next line\u0085 line separator\u2028 paragraph separator\u2029"),
        QStringLiteral("演示 😀 \U0001F600"),
    };
    const test::TempDir dir;
    QStringList paths;
    QList<QMap<QString, QString>> written;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString key = QStringLiteral("k") + text;
        // The prefix "k" keeps the key from ever equalling "value", so the map holds two entries
        // for every text.
        const QMap<QString, QString> values{{QStringLiteral("value"), text}, {key, QStringLiteral("v")}};
        const auto bytes = XmlPropertyList::writeStringDictionary(values);
        ASSERT_TRUE(bytes);
        // The path is appended only after the check, so the size is this text's index:
        // prefs0.plist, prefs1.plist and so on. The text itself could not serve as a file name.
        const QString path = dir.write(QStringLiteral("prefs%1.plist").arg(paths.size()), *bytes);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(XmlPropertyList::readStringDictionary(file.readAll()), values);
        paths.append(path);
        written.append(values);
    }
    // Both lists follow the order of the texts, so entries are compared pairwise.
    EXPECT_EQ(readByPython(paths), written);
}

TEST(XmlPropertyList, TextsXmlCannotCarryAreRefused)
{
    // Below U+0020, XML 1.0 allows only tab, line feed and carriage return, not even as character
    // references. U+FFFE and U+FFFF are excluded as well. The last entry has both halves of a
    // pair, but in the wrong order.
    const QString texts[] = {
        QStringLiteral("a\x01"),
        QStringLiteral("a\x1f"),
        QStringLiteral("a") + QChar(0xFFFE),
        QStringLiteral("a") + QChar(0xFFFF),
        // Surrogates without their partner: no character, and UTF-8 has nothing to write them as.
        QStringLiteral("a") + QChar(0xD83D),
        QChar(0xDE00) + QStringLiteral("a"),
        QString(QChar(0xDE00)) + QChar(0xD83D),
    };
    for (const QString& text : texts) {
        EXPECT_FALSE(XmlPropertyList::writeStringDictionary({{QStringLiteral("k"), text}})) << text.toStdString();
        // Keys go through the same check as values.
        EXPECT_FALSE(XmlPropertyList::writeStringDictionary({{text, QStringLiteral("v")}})) << text.toStdString();
    }
}

TEST(XmlPropertyList, ReadsOnlyStringMembersOfARootDictionary)
{
    // Members of other types are skipped, not converted: the integer 5 does not become "5". The
    // nested device_id must not surface in place of the root's "D1", and the empty string element
    // counts as a string.
    const QByteArray mixed = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>api_base_url</key><integer>5</integer>
	<key>nested</key><dict><key>device_id</key><string>inner</string></dict>
	<key>list</key><array><string>x</string><true/></array>
	<key>flag</key><false/>
	<key>device_id</key><string>D1</string>
	<key>blank</key><string/>
</dict>
</plist>
)";
    const QMap<QString, QString> expected{{QStringLiteral("device_id"), QStringLiteral("D1")},
                                          {QStringLiteral("blank"), QString()}};
    EXPECT_EQ(XmlPropertyList::readStringDictionary(mixed), expected);
}

TEST(XmlPropertyList, AnythingButAPropertyListWithARootDictionaryIsRefused)
{
    // An element of an unknown type refuses the whole document, while known types that are not
    // strings are merely skipped. Two root dictionaries are refused too, so neither is picked.
    const char* cases[] = {
        "",
        "{\"api_base_url\": 5}",
        "<plist version=\"1.0\"><array><string>a</string></array></plist>",
        "<plist><dict><key>a</key><string>b</string>", // cut short
        "<plist><dict><key>a</key></dict></plist>", // key without value
        "<plist><dict><string>b</string></dict></plist>", // value without key
        "<plist><dict><key>a</key><unknown/></dict></plist>",
        "<plist><dict><key>a</key><string>b<i>c</i></string></dict></plist>", // markup in text
        "<html><dict><key>a</key><string>b</string></dict></html>",
        "<plist><dict/><dict/></plist>",
    };
    for (const char* bytes : cases)
        EXPECT_FALSE(XmlPropertyList::readStringDictionary(bytes)) << bytes;
}

TEST(XmlPropertyList, AValueNestedBeyondAnyUseIsRefusedWithoutExhaustingTheStack)
{
    // A reader that made one call per level would need 100,000 frames; at only 100 bytes each that
    // is about 10 MB, more than the usual 8 MB stack on Linux.
    const int depth = 100'000;
    QByteArray bytes = "<plist><dict><key>deep</key>";
    for (int i = 0; i < depth; ++i)
        bytes += "<array>";
    for (int i = 0; i < depth; ++i)
        bytes += "</array>";
    // The tags are balanced and a plain string member follows, so the depth alone is the reason
    // for the refusal, and device_id is not returned from the rest.
    bytes += "<key>device_id</key><string>D</string></dict></plist>";
    EXPECT_FALSE(XmlPropertyList::readStringDictionary(bytes));
}
