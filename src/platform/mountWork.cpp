#include "platform/mountWork.h"

#include "platform/mountTable.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillmer {
namespace {

using Clock = std::chrono::steady_clock;

struct Running {
    QStringList mounts;
    Clock::time_point since;
    std::function<void()> refuse;
    // Told that a mount of its does not answer: it no longer counts against its lane.
    bool told = false;
    // Its mounts were asked once it turned slow.
    bool asked = false;
};

struct Queued {
    QStringList mounts;
    MountWork::Job job;
};

struct LaneState {
    int width = 1;
    std::deque<Queued> queue;
    std::list<std::shared_ptr<Running>> running;
    int threads = 0;

    int idle() const { return threads - int(running.size()); }
    int untold() const
    {
        return int(std::count_if(running.begin(), running.end(), [](const auto& r) { return !r->told; }));
    }
};

using LaneKey = std::pair<QString, QString>;

// Never destroyed: a thread left blocked at the end of the process still reaches it when it wakes.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<LaneKey, LaneState> lanes;
    // Mounts known not to answer.
    QSet<QString> silent;
    // Mounts whose status call runs, since when.
    QHash<QString, Clock::time_point> asking;
    // Threads of lanes, status calls and the watch.
    int alive = 0;
    int working = 0;
    bool watching = false;
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

bool startThread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void callAll(std::vector<std::function<void()>>& refusals)
{
    for (auto& refuse : refusals)
        refuse();
    refusals.clear();
}

void runLane(LaneKey key);

// Starts threads for queued work while the lane has room (guarded by the registry's lock); what
// could not start is told it cannot run.
void kick(Registry& r, const LaneKey& key, LaneState& lane, std::vector<std::function<void()>>& refusals)
{
    while (int(lane.queue.size()) > lane.idle() && lane.untold() + lane.idle() < lane.width
           && lane.threads < 2 * lane.width) {
        ++lane.threads;
        ++r.alive;
        ++r.working;
        if (!startThread([key] { runLane(key); })) {
            --lane.threads;
            --r.alive;
            --r.working;
            for (Queued& q : lane.queue)
                refusals.push_back(std::move(q.job.refuse));
            lane.queue.clear();
        }
    }
}

void runLane(LaneKey key)
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    for (;;) {
        LaneState& lane = r.lanes[key];
        if (lane.queue.empty() || lane.untold() >= lane.width) {
            --lane.threads;
            if (lane.threads == 0 && lane.queue.empty() && lane.running.empty())
                r.lanes.erase(key);
            --r.alive;
            --r.working;
            r.changed.notify_all();
            return;
        }
        Queued next = std::move(lane.queue.front());
        lane.queue.pop_front();
        auto running = std::make_shared<Running>(Running{
            .mounts = next.mounts, .since = Clock::now(), .refuse = next.job.refuse, .told = false, .asked = false});
        lane.running.push_back(running);
        guard.unlock();
        next.job.work();
        // What the job holds goes before its thread counts as idle.
        next = Queued();
        guard.lock();
        LaneState& after = r.lanes[key];
        after.running.remove(running);
        // A job told its mount does not answer came back: the mount answers again.
        if (running->told) {
            for (const QString& mount : std::as_const(running->mounts))
                r.silent.remove(mount);
        }
    }
}

void ask(QString mount)
{
    const QByteArray point = QFile::encodeName(mount);
    struct stat status {};
    struct statvfs space {};
    // A network file system may answer the first from its cache; the second always asks it.
    ::stat(point.constData(), &status);
    ::statvfs(point.constData(), &space);
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.asking.remove(mount);
    r.silent.remove(mount);
    --r.alive;
    --r.working;
    r.changed.notify_all();
}

// Told to every job waiting for or running on `mount` (guarded by the registry's lock).
void markSilent(Registry& r, const QString& mount, std::vector<std::function<void()>>& refusals)
{
    r.silent.insert(mount);
    for (auto& [key, lane] : r.lanes) {
        for (auto it = lane.queue.begin(); it != lane.queue.end();) {
            if (it->mounts.contains(mount)) {
                refusals.push_back(std::move(it->job.refuse));
                it = lane.queue.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& running : lane.running) {
            if (!running->told && running->mounts.contains(mount)) {
                running->told = true;
                refusals.push_back(running->refuse);
            }
        }
    }
}

// Watches the running jobs while there are any: asks the mounts of slow ones, and marks those
// whose status call does not come back in time.
void watch()
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    std::vector<std::function<void()>> refusals;
    for (;;) {
        r.changed.wait_for(guard, std::chrono::milliseconds(200));
        const Clock::time_point now = Clock::now();
        for (auto& [key, lane] : r.lanes) {
            for (const auto& running : lane.running) {
                if (running->asked || running->told || now - running->since < MountWork::slowAfter)
                    continue;
                running->asked = true;
                for (const QString& mount : std::as_const(running->mounts)) {
                    if (r.silent.contains(mount) || r.asking.contains(mount))
                        continue;
                    r.asking.insert(mount, now);
                    ++r.alive;
                    ++r.working;
                    if (!startThread([mount] { ask(mount); })) {
                        r.asking.remove(mount);
                        --r.alive;
                        --r.working;
                    }
                }
            }
        }
        for (auto it = r.asking.constBegin(); it != r.asking.constEnd(); ++it) {
            if (!r.silent.contains(it.key()) && now - it.value() >= MountWork::probePatience)
                markSilent(r, it.key(), refusals);
        }
        for (auto& [key, lane] : r.lanes)
            kick(r, key, lane, refusals);
        if (!refusals.empty()) {
            guard.unlock();
            callAll(refusals);
            guard.lock();
        }
        if (r.lanes.empty() && r.asking.isEmpty()) {
            r.watching = false;
            --r.alive;
            r.changed.notify_all();
            return;
        }
    }
}

} // namespace

void MountWork::submit(const Lane& lane, Job job)
{
    QStringList mounts;
    for (const QString& path : std::as_const(job.paths)) {
        if (path.isEmpty())
            continue;
        const QString mount = MountTable::mountPointOf(path);
        if (!mounts.contains(mount))
            mounts.append(mount);
    }
    if (mounts.isEmpty())
        mounts.append(QStringLiteral("/"));

    Registry& r = registry();
    std::vector<std::function<void()>> refusals;
    {
        const std::lock_guard guard(r.lock);
        const bool silent = std::any_of(mounts.begin(), mounts.end(),
                                        [&](const QString& m) { return r.silent.contains(m); });
        if (silent) {
            refusals.push_back(std::move(job.refuse));
        } else {
            const LaneKey key{mounts.first(), QString::fromUtf8(lane.name)};
            LaneState& state = r.lanes[key];
            state.width = std::max(lane.width, 1);
            state.queue.push_back(Queued{mounts, std::move(job)});
            kick(r, key, state, refusals);
            if (!r.watching) {
                r.watching = true;
                ++r.alive;
                if (!startThread(watch)) {
                    r.watching = false;
                    --r.alive;
                }
            }
        }
    }
    callAll(refusals);
}

bool MountWork::knownSilent(const QString& path)
{
    const QString mount = MountTable::mountPointOf(path);
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.silent.contains(mount);
}

int MountWork::threads()
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.working;
}

bool MountWork::endAll(std::chrono::milliseconds patience)
{
    Registry& r = registry();
    std::vector<std::function<void()>> refusals;
    std::unique_lock guard(r.lock);
    for (auto& [key, lane] : r.lanes) {
        for (Queued& q : lane.queue)
            refusals.push_back(std::move(q.job.refuse));
        lane.queue.clear();
    }
    guard.unlock();
    callAll(refusals);
    guard.lock();
    return r.changed.wait_for(guard, patience, [&] { return r.alive == 0; });
}

} // namespace quillmer
