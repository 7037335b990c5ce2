#include "platform/xmlPropertyList.h"

#include <gtest/gtest.h>

using namespace quillmer;

TEST(XmlPropertyList, WrittenDictionariesReadBackExactly)
{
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
    EXPECT_LT(bytes->indexOf("api_base_url"), bytes->indexOf("device_id"));
    EXPECT_EQ(XmlPropertyList::readStringDictionary(*bytes), values);
}

TEST(XmlPropertyList, TextsXmlCannotCarryAreRefused)
{
    EXPECT_FALSE(XmlPropertyList::writeStringDictionary({{QStringLiteral("k"), QStringLiteral("a\x01")}}));
}

TEST(XmlPropertyList, ReadsOnlyStringMembersOfARootDictionary)
{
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
    const int depth = 100'000;
    QByteArray bytes = "<plist><dict><key>deep</key>";
    for (int i = 0; i < depth; ++i)
        bytes += "<array>";
    for (int i = 0; i < depth; ++i)
        bytes += "</array>";
    bytes += "<key>device_id</key><string>D</string></dict></plist>";
    EXPECT_FALSE(XmlPropertyList::readStringDictionary(bytes));
}
