#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmer {

// Runs write jobs on one thread of its own, one after another in the order they were posted.
// A writer of a whole file needs only its newest state on disk, so a job posted while an older
// one still waits to start replaces it; the job under way always runs to its end. post() never
// waits for the disk; wait() does. The thread starts with the first job.
class BackgroundWriter {
public:
    // Returns whether it wrote what it had to.
    using Job = std::function<bool()>;

    BackgroundWriter() = default;
    // Runs a job still waiting, then ends the thread.
    ~BackgroundWriter();

    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void post(Job job);
    // Returns once every job posted so far has run or been replaced, with the result of the
    // newest job (true when none has run).
    bool wait();
    // How many jobs have run (replaced ones never do).
    quint64 jobsRun() const;

private:
    void run();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    Job m_waiting;
    quint64 m_posted = 0; // number of the newest job posted
    quint64 m_finished = 0; // number of the newest job that has run
    quint64 m_runs = 0;
    bool m_lastResult = true;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quillmer
