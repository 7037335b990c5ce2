#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmer {

// Runs write jobs on one thread of its own, one after another in the order they were posted.
// A writer of a whole file needs only its newest state on disk, so a job posted while an older
// one still waits to start replaces it; the job under way always runs to its end. post() never
// waits for the disk; wait() does. The thread starts with the first job.
class BackgroundWriter {
public:
    // Returns whether it wrote what it had to.
    using Job = std::function<bool()>;

    BackgroundWriter();
    // Runs a job still waiting, then ends the thread (unless end() gave up on it).
    ~BackgroundWriter();

    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void post(Job job);
    // Returns once every job posted so far has run or been replaced, with the result of the
    // newest job (true when none has run).
    bool wait();
    // How many jobs have run (replaced ones never do).
    quint64 jobsRun() const;
    // Runs a job still waiting, then ends the thread, waiting for that at most `patience`. False
    // when a write still runs then (blocked in a file system that stopped answering): the thread
    // is left to itself (its jobs own what they touch) and takes no more jobs.
    bool end(std::chrono::milliseconds patience);

private:
    // Shared with the thread, which may outlive this object at the end of the process.
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillmer
