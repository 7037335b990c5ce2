/*
 * Each timer tick compares the wall and thread CPU clocks with the previous tick and keeps the
 * longest gap of each.
 */
#include "eventLoopLag.h"

#include <time.h>

#include <algorithm>

namespace quillmer::test {

EventLoopLag::EventLoopLag()
{
    m_wall.start();
    // This clock counts from the thread's start; without the baseline, the first tick would report
    // all earlier work as one block.
    m_lastCpuNs = threadCpuNs();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
}

void EventLoopLag::tick()
{
    const qint64 wall = m_wall.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    m_longestWallNs = std::max(m_longestWallNs, wall - m_lastWallNs);
    m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_lastCpuNs);
    m_lastWallNs = wall;
    m_lastCpuNs = cpu;
}

qint64 EventLoopLag::threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace quillmer::test
