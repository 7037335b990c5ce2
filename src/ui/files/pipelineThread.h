#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quillmer {

// A thread of one media pipeline's own: runs the steps given to it one after another, in the
// order given. A pipeline call that blocks (a file on a mount that stops answering, a sound
// server that does not reply) holds up this pipeline alone; the next video has a thread of its
// own and plays meanwhile.
//
// Destroying the object never waits: the thread runs what is still queued and then ends,
// however late that is. A thread let go while a call of its has run for stuckAfter or longer
// counts as stuck; while maxStuck are, no new thread starts, so a user browsing videos on a dead
// mount does not pile up blocked threads without end. At the end of the process endAll() waits a
// bounded time for every such thread; one still blocked then is left behind, and the process must
// end without running its exit handlers beside it.
class PipelineThread {
public:
    // How many let-go threads may be stuck at once before no new one starts.
    static constexpr int maxStuck = 4;
    // How long a call of a let-go thread must have run for the thread to count as stuck: a
    // pipeline stopping as it should takes a small part of that, even on a busy machine.
    static constexpr std::chrono::milliseconds stuckAfter{1000};

    // A new thread, or null when maxStuck threads are stuck or the system would not start one;
    // `whyNot` then says which (for the log).
    static std::unique_ptr<PipelineThread> start(std::string* whyNot = nullptr);
    ~PipelineThread();
    PipelineThread(const PipelineThread&) = delete;
    PipelineThread& operator=(const PipelineThread&) = delete;

    void post(std::function<void()> step);

    // Waits until the thread of every PipelineThread destroyed so far has ended, for at most
    // `patience`, and joins them. False when one is still running then (the caller then ends the
    // process with _Exit, since exit handlers would tear down what that thread is inside of); none
    // is joined then, as that would wait for ended threads to be given a processor.
    static bool endAll(std::chrono::milliseconds patience);
    // How many pipeline threads run now (those of live objects included).
    static int running();
    // How many let-go threads are stuck now (see above).
    static int stuck();

    // Starts a thread on a function, as std::thread does (and throwing std::system_error as it
    // does when none can start). Tests set one that fails; null puts back std::thread's.
    using Starter = std::function<std::thread(std::function<void()>)>;
    static void setStarter(Starter starter);

    struct Queue;

private:
    PipelineThread();

    std::shared_ptr<Queue> m_queue;
};

} // namespace quillmer
