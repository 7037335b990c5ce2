#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

namespace quillmer::test {

// Watches the calling thread's event loop while it lives: a precise 10 ms timer notes how late
// each of its ticks comes, in milliseconds. Work that holds the loop up shows as lateness.
class TimerLateness {
public:
    TimerLateness();
    // Stops the timer; what it noted stays.
    void stop() { m_timer.stop(); }
    const std::vector<double>& lateness() const { return m_lateness; }
    // The thread's own CPU time between two ticks, in milliseconds: what its work cost, without
    // the time a busy machine's scheduler gave other processes (which lateness includes).
    const std::vector<double>& cpuBetweenTicks() const { return m_cpu; }
    // The time the thread was ready to run but waited for a CPU between two ticks, in
    // milliseconds (the kernel's scheduler statistics; 0 where it keeps none).
    const std::vector<double>& runQueueWaitBetweenTicks() const { return m_runQueueWait; }

private:
    QElapsedTimer m_tick;
    double m_cpuAtTick = 0;
    double m_runQueueWaitAtTick = 0;
    QTimer m_timer;
    std::vector<double> m_lateness;
    std::vector<double> m_cpu;
    std::vector<double> m_runQueueWait;
};

// Runs the calling thread's event loop until `done` holds (checked every 5 ms) or the time is
// up; whether it holds. The loop waits for events as the application's own does: unlike
// QTest::qWaitFor, which sleeps 10 ms between its turns, it adds no lateness of its own to what
// a TimerLateness notes.
bool runLoopUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace quillmer::test
