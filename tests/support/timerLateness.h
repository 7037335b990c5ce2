#pragma once

#include <QElapsedTimer>
#include <QTimer>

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

} // namespace quillmer::test
