#include "base/referenceDate.h"

#include <cmath>

namespace quillmer::referenceDate {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kEpochMs = 978307200000LL;

} // namespace

double toSeconds(const QDateTime& date)
{
    // In floating point: for a valid date within 31 years of the earliest one QDateTime holds,
    // subtracting the offset in int64 would overflow.
    return (double(date.toMSecsSinceEpoch()) - double(kEpochMs)) / 1000.0;
}

QDateTime fromSeconds(double seconds)
{
    // About ±3 million years; past that (or NaN) there is no date to give.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return {};
    return QDateTime::fromMSecsSinceEpoch(kEpochMs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace quillmer::referenceDate
