#include "support/timerLateness.h"

#include <QEventLoop>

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

bool runLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(5);
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

} // namespace quillmer::test
