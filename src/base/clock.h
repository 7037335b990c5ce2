#pragma once

#include <QDateTime>

namespace quillmer {

// The wall clock, injectable so tests can fix or advance "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The real clock, in UTC.
    static Clock& system();
};

} // namespace quillmer
