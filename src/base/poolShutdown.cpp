#include "base/poolShutdown.h"

#include <QDeadlineTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmer::PoolShutdown {
namespace {

std::mutex lock;
bool quit = false;
QDeadlineTimer deadline;
std::atomic_bool left = false;

// Pools left with jobs running; reachable, so a leak checker does not count them.
std::vector<QThreadPool*>& leftPools()
{
    static auto* pools = new std::vector<QThreadPool*>();
    return *pools;
}

} // namespace

void beginQuit(std::chrono::milliseconds patience)
{
    const std::lock_guard guard(lock);
    if (quit)
        return;
    quit = true;
    deadline = QDeadlineTimer(patience);
}

bool quitting()
{
    const std::lock_guard guard(lock);
    return quit;
}

std::chrono::milliseconds timeLeft()
{
    const std::lock_guard guard(lock);
    if (!quit)
        return std::chrono::hours(24);
    return std::chrono::milliseconds(deadline.remainingTime());
}

bool drain(QThreadPool& pool)
{
    if (!quitting()) {
        pool.waitForDone();
        return true;
    }
    pool.clear();
    // Only the jobs under way are waited for. QThreadPool::waitForDone would also end the pool's
    // idle threads and wait for each to return, which on a busy machine waits for a processor
    // per thread while their work is long done. The pool tells no one when its last job ends, so
    // it is looked at every few milliseconds.
    const QDeadlineTimer until(timeLeft());
    while (pool.activeThreadCount() > 0) {
        if (until.hasExpired()) {
            left = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool end(std::unique_ptr<QThreadPool> pool)
{
    if (!pool || drain(*pool))
        return true;
    const std::lock_guard guard(lock);
    leftPools().push_back(pool.release());
    return false;
}

bool leftRunning()
{
    return left;
}

void noteLeftRunning()
{
    left = true;
}

void forgetQuit()
{
    const std::lock_guard guard(lock);
    quit = false;
    left = false;
}

} // namespace quillmer::PoolShutdown
