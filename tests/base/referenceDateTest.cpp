/*
 * Checks the conversion between QDateTime and seconds counted from the start of 2001 UTC: the zero
 * point, a round trip that keeps milliseconds, and values at or beyond the limits of a date.
 */
#include "base/referenceDate.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmer;

TEST(ReferenceDate, SecondsSince2001)
{
    const QDateTime epoch = QDateTime::fromString(QStringLiteral("2001-01-01T00:00:00Z"), Qt::ISODate);
    EXPECT_EQ(referenceDate::toSeconds(epoch), 0.0);
    const QDateTime later = QDateTime::fromString(QStringLiteral("2026-12-12T08:30:15.250Z"), Qt::ISODate);
    EXPECT_EQ(referenceDate::fromSeconds(referenceDate::toSeconds(later)), later);
    // 1970-01-01 lies 11323 days before 2001-01-01, and 11323 * 86400 = 978307200, so this value
    // lands on Unix time 0.
    EXPECT_EQ(referenceDate::fromSeconds(-978307200.0).toMSecsSinceEpoch(), 0);

    // The earliest date there is, as a node's garbage event time may give it.
    const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC);
    ASSERT_TRUE(earliest.isValid());
    EXPECT_DOUBLE_EQ(referenceDate::toSeconds(earliest), -9223372036854775.808 - 978307200.0);
}

TEST(ReferenceDate, NonFiniteAndFarValuesGiveNoDate)
{
    // 1e300 is finite, yet far more milliseconds than a qint64 holds, so testing for NaN and
    // infinity alone would let it through.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_FALSE(referenceDate::fromSeconds(v).isValid());
    }
}
