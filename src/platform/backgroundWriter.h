#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace quillmer {

// Runs write jobs on one thread of its own, one after another in the order they were posted.
// A writer of a whole file needs only its newest state on disk, so a job posted while an older
// one still waits to start replaces it; the job under way always runs to its end. post() never
// waits for the disk; wait() and end() do. The thread starts with the first job.
//
// While the application quits (PoolShutdown), wait() and end() wait only until the quit
// deadline: a write blocked in a file system that stopped answering never keeps the client from
// ending.
class BackgroundWriter {
public:
    // Returns whether it wrote what it had to.
    using Job = std::function<bool()>;

    BackgroundWriter();
    // end().
    ~BackgroundWriter();

    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void post(Job job);
    // Returns once every job posted so far has run or been replaced, with the result of the
    // newest job (true when none has run); false when quitting and one still waits or runs at
    // the deadline.
    bool wait();
    // How many jobs have run (replaced ones never do).
    quint64 jobsRun() const;
    // Runs a job still waiting, or, when the newest job failed and none came after it (what it
    // had to write is still only in memory), that one once more; then ends the thread. True
    // when the jobs have run. While quitting, the thread is not waited for once its jobs have
    // run (it ends by itself; jobs posted meanwhile still run on it), and false when a write
    // still runs at the deadline: the thread is then left to itself (its jobs own what they
    // touch) and noted as left running (PoolShutdown::noteLeftRunning), so the process ends
    // without waiting for it; later posts are dropped.
    bool end();

private:
    // Shared with the thread, which may outlive this object at the end of the process.
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillmer
