/*
 * Gives tests a clock that stands still and UUIDs that count up, so results repeat exactly.
 */
#pragma once

#include "base/clock.h"
#include "base/uuidSource.h"

#include <QDateTime>
#include <QUuid>

namespace quillmer::test {

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// 00000000-0000-0000-0000-000000000001, ...002, and so on.
class CountingUuids final : public UuidSource {
public:
    QUuid next() override { return QUuid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ++m_count); }

private:
    // Incremented before use, so the first UUID is not null; one byte gives 255 distinct non-null
    // values.
    uchar m_count = 0;
};

} // namespace quillmer::test
