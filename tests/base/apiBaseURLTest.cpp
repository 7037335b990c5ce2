/*
 * Checks how a typed server address is turned into a base URL and whether it is accepted. Both
 * functions get the raw input, so isValid has to cope with the same spaces, slashes and missing
 * scheme as normalize.
 */
#include "base/apiBaseURL.h"

#include <gtest/gtest.h>

using namespace quillmer;

TEST(APIBaseURL, NormalizesAndJudgesTypedAddresses)
{
    struct Case {
        QString input;
        QString normalized;
        bool valid;
    } cases[] = {
        {QStringLiteral(" \n///\t "), QString(), false},
        // White space that only becomes outermost once the slashes are gone stays.
        {QStringLiteral("/ //"), QStringLiteral("https:// "), false},
        {QStringLiteral("  sync.example.cn:8443/api//  "), QStringLiteral("https://sync.example.cn:8443/api"), true},
        {QStringLiteral("http://10.0.0.2/"), QStringLiteral("http://10.0.0.2"), true},
        {QStringLiteral("HTTPS://Sync.Example.cn"), QStringLiteral("HTTPS://Sync.Example.cn"), true},
        {QStringLiteral("ftp://files.example.cn"), QStringLiteral("ftp://files.example.cn"), false},
        {QStringLiteral("https://"), QStringLiteral("https://https:"), true},
        {QStringLiteral("/ host.example /"), QStringLiteral("https:// host.example "), false},
        {QStringLiteral("https:///path-only"), QStringLiteral("https:///path-only"), false},
        {QStringLiteral("host?next=a://b"), QStringLiteral("host?next=a://b"), false},
        {QStringLiteral("\thttps://a.example/x?q=1"), QStringLiteral("https://a.example/x?q=1"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(APIBaseURL::normalize(c.input), c.normalized) << c.input.toStdString();
        EXPECT_EQ(APIBaseURL::isValid(c.input), c.valid) << c.input.toStdString();
    }
}
