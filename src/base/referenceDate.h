#pragma once

#include <QDateTime>

// Stored dates are floating-point seconds since 2001-01-01 00:00:00 UTC.
namespace quillmer::referenceDate {

double toSeconds(const QDateTime& date);
// An invalid QDateTime for NaN, infinities and values too far out to be a date.
QDateTime fromSeconds(double seconds);

} // namespace quillmer::referenceDate
