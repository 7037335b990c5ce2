#include "platform/backgroundWriter.h"

#include "base/poolShutdown.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmer {

struct BackgroundWriter::State {
    mutable std::mutex lock;
    std::condition_variable changed;
    Job waiting;
    // The newest job, kept when it failed and nothing was posted after it.
    Job failed;
    quint64 posted = 0; // number of the newest job posted
    quint64 finished = 0; // number of the newest job that has run
    quint64 runs = 0;
    bool lastResult = true;
    bool stopping = false;
    // No thread runs jobs.
    bool ended = true;
    // end() gave up on the thread: no job is taken any more.
    bool abandoned = false;
    std::thread thread;

    static void run(const std::shared_ptr<State>& state);

    // No job waits or runs.
    bool idle() const { return !waiting && finished == posted; }

    // Waits until `done` holds; while the application quits, only until its deadline. Whether
    // it holds.
    template <class Done>
    bool waitWithinQuit(std::unique_lock<std::mutex>& held, Done done)
    {
        if (!PoolShutdown::quitting()) {
            changed.wait(held, done);
            return true;
        }
        return changed.wait_for(held, PoolShutdown::timeLeft(), done);
    }
};

BackgroundWriter::BackgroundWriter()
    : m_state(std::make_shared<State>())
{
}

BackgroundWriter::~BackgroundWriter()
{
    end();
}

bool BackgroundWriter::end()
{
    State& s = *m_state;
    std::unique_lock lock(s.lock);
    if (s.abandoned)
        return false;
    if (s.ended) {
        s.stopping = true;
        return true;
    }
    // What a failed write had to put on disk is still only in memory; the disk may answer now.
    if (!s.stopping && !s.waiting && s.failed) {
        s.waiting = std::move(s.failed);
        ++s.posted;
    }
    s.stopping = true;
    s.changed.notify_all();
    // A thread let go by an earlier end() has no object here any more.
    std::thread thread;
    if (!PoolShutdown::quitting()) {
        s.changed.wait(lock, [&] { return s.ended; });
        thread = std::move(s.thread);
        lock.unlock();
        if (thread.joinable())
            thread.join();
        return true;
    }
    // While quitting, what is waited for is the writes, not the thread: once its last job has run
    // it ends by itself, and waiting for it to wake and return would wait on a busy machine for a
    // processor while the quit's time is spent. It is let go.
    const bool written = s.waitWithinQuit(lock, [&] { return s.idle(); });
    thread = std::move(s.thread);
    s.abandoned = !written;
    lock.unlock();
    if (thread.joinable())
        thread.detach();
    if (!written)
        PoolShutdown::noteLeftRunning();
    return written;
}

void BackgroundWriter::post(Job job)
{
    State& s = *m_state;
    Job superseded;
    {
        const std::lock_guard lock(s.lock);
        if (s.abandoned)
            return;
        superseded = std::exchange(s.failed, nullptr);
        s.waiting = std::move(job);
        ++s.posted;
        // A thread let go at the quit runs what is posted until it has ended.
        if (!s.thread.joinable() && s.ended) {
            s.ended = false;
            s.thread = std::thread([state = m_state] { State::run(state); });
        }
    }
    s.changed.notify_all();
}

bool BackgroundWriter::wait()
{
    State& s = *m_state;
    std::unique_lock lock(s.lock);
    return s.waitWithinQuit(lock, [&] { return s.idle(); }) && s.lastResult;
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
        lock.lock();
        s.lastResult = written;
        s.finished = number;
        ++s.runs;
        // A failed job is kept until a newer one replaces it; any other is dropped.
        Job dropped = !written && s.posted == number ? std::exchange(s.failed, std::move(job)) : std::move(job);
        s.changed.notify_all();
        // What the dropped job captured goes before the lock is taken again.
        lock.unlock();
        dropped = nullptr;
        lock.lock();
    }
}

} // namespace quillmer
