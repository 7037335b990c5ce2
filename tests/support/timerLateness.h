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

private:
    QElapsedTimer m_tick;
    QTimer m_timer;
    std::vector<double> m_lateness;
};

// Runs the calling thread's event loop until `done` holds (checked every 5 ms) or the time is
// up; whether it holds. The loop waits for events as the application's own does: unlike
// QTest::qWaitFor, which sleeps 10 ms between its turns, it adds no lateness of its own to what
// a TimerLateness notes.
bool runLoopUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace quillmer::test
