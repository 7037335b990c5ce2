/*
 * Supplies UTC wall-clock time through one shared instance, built on the first call to system().
 */
#include "base/clock.h"

namespace quillmer {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace quillmer
