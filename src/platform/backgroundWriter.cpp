#include "platform/backgroundWriter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillmer {

struct BackgroundWriter::State {
    mutable std::mutex lock;
    std::condition_variable changed;
    Job waiting;
    quint64 posted = 0; // number of the newest job posted
    quint64 finished = 0; // number of the newest job that has run
    quint64 runs = 0;
    bool lastResult = true;
    bool stopping = false;
    bool ended = false;
    std::thread thread;

    static void run(const std::shared_ptr<State>& state);
};

BackgroundWriter::BackgroundWriter()
    : m_state(std::make_shared<State>())
{
}

BackgroundWriter::~BackgroundWriter()
{
    end(std::chrono::milliseconds::max());
}

bool BackgroundWriter::end(std::chrono::milliseconds patience)
{
    State& s = *m_state;
    std::unique_lock lock(s.lock);
    s.stopping = true;
    s.changed.notify_all();
    if (!s.thread.joinable())
        return true;
    const bool ended = patience == std::chrono::milliseconds::max()
        ? (s.changed.wait(lock, [&] { return s.ended; }), true)
        : s.changed.wait_for(lock, patience, [&] { return s.ended; });
    std::thread thread = std::move(s.thread);
    lock.unlock();
    if (!ended) {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

void BackgroundWriter::post(Job job)
{
    State& s = *m_state;
    {
        const std::lock_guard lock(s.lock);
        s.waiting = std::move(job);
        ++s.posted;
        if (!s.thread.joinable())
            s.thread = std::thread([state = m_state] { State::run(state); });
    }
    s.changed.notify_all();
}

bool BackgroundWriter::wait()
{
    State& s = *m_state;
    std::unique_lock lock(s.lock);
    s.changed.wait(lock, [&] { return s.finished == s.posted; });
    return s.lastResult;
}

quint64 BackgroundWriter::jobsRun() const
{
    const std::lock_guard lock(m_state->lock);
    return m_state->runs;
}

void BackgroundWriter::State::run(const std::shared_ptr<State>& state)
{
    State& s = *state;
    std::unique_lock lock(s.lock);
    for (;;) {
        s.changed.wait(lock, [&] { return s.waiting || s.stopping; });
        if (!s.waiting) {
            s.ended = true;
            s.changed.notify_all();
            return;
        }
        Job job = std::move(s.waiting);
        s.waiting = nullptr;
        // The waiting job is always the newest one posted.
        const quint64 number = s.posted;
        lock.unlock();
        const bool written = job();
        job = nullptr; // drops what the job captured before the lock is taken again
        lock.lock();
        s.lastResult = written;
        s.finished = number;
        ++s.runs;
        s.changed.notify_all();
    }
}

} // namespace quillmer
