#include "support/timerLateness.h"

#include <algorithm>

namespace quillmer::test {

TimerLateness::TimerLateness()
{
    m_tick.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        m_lateness.push_back(std::max(0.0, double(m_tick.nsecsElapsed()) / 1e6 - 10.0));
        m_tick.restart();
    });
    m_timer.start(10);
}

} // namespace quillmer::test
