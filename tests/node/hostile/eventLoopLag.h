#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace quillmer::test {

// Watches the calling thread's event loop with a 1 ms timer while it lives. A gap between two
// ticks is time the loop could not run timers: the longest one is the longest block. It is kept
// twice: in wall-clock time, and in the CPU time this thread spent, which leaves out the time a
// busy machine did not run the thread at all.
class EventLoopLag {
public:
    EventLoopLag();
    qint64 longestWallMs() const { return m_longestWallNs / 1'000'000; }
    double longestCpuMs() const { return double(m_longestCpuNs) / 1e6; }

private:
    void tick();
    static qint64 threadCpuNs();

    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWallNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestWallNs = 0;
    qint64 m_longestCpuNs = 0;
};

} // namespace quillmer::test
