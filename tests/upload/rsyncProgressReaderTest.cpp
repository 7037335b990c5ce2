/*
 * Checks how byte counts are taken from rsync's progress output, first for single lines and then
 * for a stream of blocks. The reader collects bytes until a carriage return or line feed ends a
 * record, returns the counts of the records completed by that call, and keeps the rest for the
 * next one. A final call parses what is still unterminated.
 */
#include "upload/rsyncProgressReader.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillmer {
namespace {

TEST(RsyncProgressReaderTest, ParsesTheByteCountOfProgressRecordsOnly)
{
    // The count must come first and a percentage must follow. Grouping marks drop out, so
    // 1,234,567 gives 1234567, but marks alone are no number. The largest qint64 is accepted; one
    // more gives no value instead of wrapping round.
    const struct {
        const char* line;
        std::optional<qint64> bytes;
    } cases[] = {
        {"      1,234,567  54%    9.79MB/s    0:00:01", 1234567},
        {"\t 0   0%    0.00kB/s    0:00:00 ", 0},
        {"      4,000,000 100%   12.84MB/s    0:00:00 (xfr#1, to-chk=0/1)", 4000000},
        // rsync groups with "." where the decimal mark is a comma.
        {"  1.234.567  54%  9,79MB/s  0:00:01", 1234567},
        {"1234567 bytes sent", std::nullopt},
        {"54% 1234567", std::nullopt},
        {"  12a4  5%", std::nullopt},
        {",,, 5%", std::nullopt},
        {"", std::nullopt},
        {"9223372036854775807 100%", 9223372036854775807LL},
        {"9223372036854775808 100%", std::nullopt},
        {"99999999999999999999999 100%", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RsyncProgressReader::parseProgress2Bytes(QString::fromUtf8(c.line)), c.bytes) << c.line;
}

TEST(RsyncProgressReaderTest, CarriesARecordSplitAcrossBlocksOver)
{
    RsyncProgressReader reader;
    // The leading carriage return ends an empty record, which yields nothing. The held "2,0" joins
    // "97,152" from the next block to make 2097152.
    EXPECT_EQ(reader.feed("\r     32,768   0%    0.00kB/s    0:00:00  \r   2,0"), QList<qint64>{32768});
    EXPECT_EQ(reader.feed("97,152  41%    1.96MB/s "), QList<qint64>{});
    EXPECT_EQ(reader.feed("   0:00:01  \r  4,161,536  83%  1.96MB/s  0:00:00\r\n"), (QList<qint64>{2097152, 4161536}));
    EXPECT_EQ(reader.finish(), QList<qint64>{});
}

TEST(RsyncProgressReaderTest, KeepsAUtf8SequenceSplitAcrossBlocks)
{
    // A record with a non-ASCII rate unit whose two bytes arrive in different blocks.
    const QByteArray record = QStringLiteral("  5,000  10%  1.00µB/s  0:00:01\r").toUtf8();
    // Decoding block by block would break the character here, so bytes must be joined before they
    // are decoded.
    const qsizetype cut = record.indexOf("\xb5"); // second byte of "µ"
    ASSERT_GT(cut, 0);
    RsyncProgressReader reader;
    EXPECT_EQ(reader.feed(record.first(cut)), QList<qint64>{});
    EXPECT_EQ(reader.feed(record.sliced(cut)), QList<qint64>{5000});
}

TEST(RsyncProgressReaderTest, DropsUndecodableRecordsAndParsesTheUnterminatedTailAtTheEnd)
{
    RsyncProgressReader reader;
    // The byte 0xff never occurs in UTF-8, so the first record is dropped whole without harming
    // the next.
    EXPECT_EQ(reader.feed(QByteArray("  7,000 \xff 10%\r  8,000  20%\r  9,000  30%")), QList<qint64>{8000});
    EXPECT_EQ(reader.finish(), QList<qint64>{9000});
    EXPECT_EQ(reader.finish(), QList<qint64>{});
}

TEST(RsyncProgressReaderTest, ForgetsTextThatNeverEndsARecord)
{
    RsyncProgressReader reader;
    EXPECT_EQ(reader.feed(QByteArray(8192, '7')), QList<qint64>{});
    // The rest of the endless record yields no count, and reading recovers at the next one.
    EXPECT_EQ(reader.feed(" 50%\r  1,000  60%\r"), QList<qint64>{1000});
}

} // namespace
} // namespace quillmer
