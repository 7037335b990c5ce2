#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillmer {

// A thread of one media pipeline's own: runs the steps given to it one after another, in the
// order given. A pipeline call that blocks (a file on a mount that stops answering, a sound
// server that does not reply) holds up this pipeline alone; the next video has a thread of its
// own and plays meanwhile.
//
// Destroying the object never waits: the thread runs what is still queued and then ends,
// however late that is. At the end of the process endAll() waits a bounded time for every such
// thread; one still blocked then is left behind, and the process must end without running its
// exit handlers beside it.
class PipelineThread {
public:
    PipelineThread();
    ~PipelineThread();
    PipelineThread(const PipelineThread&) = delete;
    PipelineThread& operator=(const PipelineThread&) = delete;

    void post(std::function<void()> step);

    // Waits until the thread of every PipelineThread destroyed so far has ended, for at most
    // `patience`, and joins them. False when one is still running then (the caller then ends the
    // process with _Exit, since exit handlers would tear down what that thread is inside of).
    static bool endAll(std::chrono::milliseconds patience);
    // How many pipeline threads run now (those of live objects included).
    static int running();

    struct Queue;

private:
    std::shared_ptr<Queue> m_queue;
};

} // namespace quillmer
