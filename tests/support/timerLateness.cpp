/*
 * Measures how late an event loop turns and what the delay was made of. Each tick adds one value
 * to each of three vectors, so equal indexes describe the same interval. The ticks need a running
 * loop, which runLoopUntil provides.
 */
#include "support/timerLateness.h"

#include <QEventLoop>

#include <algorithm>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace quillmer::test {

namespace {

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The calling thread's total wait on a run queue so far (the second field of its schedstat).
double runQueueWaitMs()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The buffer is zeroed and read one byte short, so sscanf finds a terminator.
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long run = 0;
    unsigned long long wait = 0;
    if (got <= 0 || std::sscanf(text, "%llu %llu", &run, &wait) != 2)
        return 0;
    return double(wait) / 1e6;
}

} // namespace

TimerLateness::TimerLateness()
{
    m_tick.start();
    m_cpuAtTick = threadCpuMs();
    m_runQueueWaitAtTick = runQueueWaitMs();
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // A tick 13.2 ms after the last one counts as 3.2 ms late; one after 9.9 ms counts as 0,
        // not as negative.
        m_lateness.push_back(std::max(0.0, double(m_tick.nsecsElapsed()) / 1e6 - 10.0));
        m_tick.restart();
        const double cpu = threadCpuMs();
        m_cpu.push_back(cpu - m_cpuAtTick);
        m_cpuAtTick = cpu;
        const double wait = runQueueWaitMs();
        m_runQueueWait.push_back(wait - m_runQueueWaitAtTick);
        m_runQueueWaitAtTick = wait;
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
    // Asked once more because the time limit may have ended the loop just as the condition came
    // true.
    return done();
}

} // namespace quillmer::test
