/*
 * Pins down the text helpers: which characters each trim removes, how text is counted and cut by
 * visible character, and how numbers are formatted. The expected strings are exact, so a change in
 * the trimmed set or in rounding shows up here.
 */
#include "base/text.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quillmer;

TEST(Text, TrimSets)
{
    const QString mixed = QStringLiteral("\t \u3000name\u00a0\r\n");
    EXPECT_EQ(text::trimmed(mixed), QStringLiteral("name"));
    // The trailing run is newline, tab, space: trimming from the end drops the space and the tab
    // and stops at the newline, which stays.
    EXPECT_EQ(text::trimmedSpacesAndTabs(QStringLiteral(" \tname\n\t ")), QStringLiteral("name\n"));
    EXPECT_TRUE(text::isBlank(QStringLiteral(" \n\u2028\t")));
    EXPECT_FALSE(text::isBlank(QStringLiteral(" x ")));
    EXPECT_EQ(text::trimmedSlashes(QStringLiteral("//a/b//")), QStringLiteral("a/b"));
    EXPECT_EQ(text::trimmedSlashes(QStringLiteral("///")), QString());
}

TEST(Text, GraphemesCountWhatAPersonSees)
{
    // A family emoji (7 code units), "é" as e + combining accent, and two CJK characters.
    const QString s = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301中文");
    EXPECT_EQ(text::graphemeCount(s), 4);
    EXPECT_EQ(text::graphemePrefix(s, 2), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301"));
    EXPECT_EQ(text::graphemePrefix(s, 10), s);
    EXPECT_EQ(text::graphemeCount(QString()), 0);
}

TEST(Text, FixedIgnoresTheLocale)
{
    // A default-constructed QLocale copies the current default. The default is process-wide, so it
    // has to be put back for the tests that run later.
    const QLocale saved;
    for (const char* name : {"de_DE", "fr_FR", "zh_CN"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        EXPECT_EQ(text::fixed(1.5, 1), QStringLiteral("1.5"));
        EXPECT_EQ(text::fixed(1234.0, 2), QStringLiteral("1234.00"));
    }
    QLocale::setDefault(saved);
}

TEST(Text, FixedRoundsLikePrintf)
{
    // Exact binary ties go to the even digit, as printf rounds them.
    EXPECT_EQ(text::fixed(1.25, 1), QStringLiteral("1.2"));
    // 1.375 lies exactly between 1.37 and 1.38 and goes up to the even 8, while 0.125 below goes
    // down to the even 2.
    EXPECT_EQ(text::fixed(1.375, 2), QStringLiteral("1.38"));
    EXPECT_EQ(text::fixed(0.125, 2), QStringLiteral("0.12"));
    EXPECT_EQ(text::fixed(1023.95, 1), QStringLiteral("1024.0"));
    // The tie goes to the even 0, and the minus sign survives the rounding.
    EXPECT_EQ(text::fixed(-0.5, 0), QStringLiteral("-0"));
}
