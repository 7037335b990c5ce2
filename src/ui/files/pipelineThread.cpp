#include "ui/files/pipelineThread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillmer {

struct PipelineThread::Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> steps;
    // No further steps come: the thread ends once the queue is empty.
    bool closed = false;
    // The thread has run its last step (guarded by the registry's lock).
    bool ended = false;
    // Whether a step runs now, and since when.
    bool busy = false;
    std::chrono::steady_clock::time_point busySince;
};

namespace {

using Queue = PipelineThread::Queue;

// Every pipeline thread not yet joined. Never destroyed: a thread left blocked at the end of the
// process still reaches it when it wakes.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::shared_ptr<Queue>, std::thread>> threads;
    PipelineThread::Starter starter;

    // Joins the threads that have ended; each has run its last step, so none is waited for.
    void joinEnded()
    {
        const auto ended = std::stable_partition(threads.begin(), threads.end(),
                                                 [](const auto& entry) { return !entry.first->ended; });
        for (auto it = ended; it != threads.end(); ++it)
            it->second.join();
        threads.erase(ended, threads.end());
    }

    // Let go by their objects, and in a call for stuckAfter or longer.
    int stuck()
    {
        const auto now = std::chrono::steady_clock::now();
        return int(std::count_if(threads.begin(), threads.end(), [&](const auto& entry) {
            Queue& queue = *entry.first;
            const std::lock_guard guard(queue.lock);
            return !queue.ended && queue.closed && queue.busy && now - queue.busySince >= PipelineThread::stuckAfter;
        }));
    }
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

void runSteps(Queue& queue)
{
    std::unique_lock guard(queue.lock);
    for (;;) {
        queue.changed.wait(guard, [&] { return queue.closed || !queue.steps.empty(); });
        if (queue.steps.empty())
            return;
        std::function<void()> step = std::move(queue.steps.front());
        queue.steps.pop_front();
        queue.busy = true;
        queue.busySince = std::chrono::steady_clock::now();
        guard.unlock();
        step();
        // What the step holds (the pipeline's shared state) goes before the thread counts as
        // ended.
        step = nullptr;
        guard.lock();
        queue.busy = false;
    }
}

} // namespace

std::unique_ptr<PipelineThread> PipelineThread::start(std::string* whyNot)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.joinEnded();
    if (r.stuck() >= maxStuck) {
        if (whyNot)
            *whyNot = std::to_string(maxStuck) + " pipelines are stuck already";
        return nullptr;
    }
    std::unique_ptr<PipelineThread> made(new PipelineThread);
    std::function<void()> body = [queue = made->m_queue] {
        runSteps(*queue);
        Registry& r = registry();
        const std::lock_guard guard(r.lock);
        queue->ended = true;
        r.changed.notify_all();
    };
    try {
        r.threads.emplace_back(made->m_queue, r.starter ? r.starter(std::move(body)) : std::thread(std::move(body)));
    } catch (const std::system_error& e) {
        if (whyNot)
            *whyNot = std::string("no thread could start: ") + e.what();
        return nullptr;
    }
    return made;
}

PipelineThread::PipelineThread()
    : m_queue(std::make_shared<Queue>())
{
}

PipelineThread::~PipelineThread()
{
    const std::lock_guard guard(m_queue->lock);
    m_queue->closed = true;
    m_queue->changed.notify_all();
}

void PipelineThread::post(std::function<void()> step)
{
    const std::lock_guard guard(m_queue->lock);
    m_queue->steps.push_back(std::move(step));
    m_queue->changed.notify_all();
}

bool PipelineThread::endAll(std::chrono::milliseconds patience)
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    const bool allEnded = r.changed.wait_for(guard, patience, [&] {
        return std::all_of(r.threads.begin(), r.threads.end(), [](const auto& entry) { return entry.first->ended; });
    });
    // A thread that has run its last step still has to return, which on a busy machine waits for
    // a processor. That is waited for only when the process goes on to its exit handlers; with a
    // thread still running it ends without them, and the ended ones stay here (joined by the next
    // start, should there be one).
    if (allEnded)
        r.joinEnded();
    return allEnded;
}

int PipelineThread::stuck()
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.stuck();
}

void PipelineThread::setStarter(Starter starter)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.starter = std::move(starter);
}

int PipelineThread::running()
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return int(
        std::count_if(r.threads.begin(), r.threads.end(), [](const auto& entry) { return !entry.first->ended; }));
}

} // namespace quillmer
