#include "platform/backgroundWriter.h"

namespace quillmer {

BackgroundWriter::~BackgroundWriter()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundWriter::post(Job job)
{
    {
        const std::lock_guard lock(m_lock);
        m_waiting = std::move(job);
        ++m_posted;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

bool BackgroundWriter::wait()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_finished == m_posted; });
    return m_lastResult;
}

quint64 BackgroundWriter::jobsRun() const
{
    const std::lock_guard lock(m_lock);
    return m_runs;
}

void BackgroundWriter::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_waiting || m_stopping; });
        if (!m_waiting)
            return;
        Job job = std::move(m_waiting);
        m_waiting = nullptr;
        // The waiting job is always the newest one posted.
        const quint64 number = m_posted;
        lock.unlock();
        const bool written = job();
        job = nullptr; // drops what the job captured before the lock is taken again
        lock.lock();
        m_lastResult = written;
        m_finished = number;
        ++m_runs;
        m_changed.notify_all();
    }
}

} // namespace quillmer
