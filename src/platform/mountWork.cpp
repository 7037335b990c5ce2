#include "platform/mountWork.h"

#include "platform/mountAnswers.h"
#include "platform/mountPath.h"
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

// A job on its way: first its paths' links are read, each on the mount that holds it, then the
// work runs in the lane of the mount that holds its first path.
struct Flight {
    MountWork::Job job;
    QString lane;
    int width = 1;
    // Paths whose links are still to be read, with the mount to ask next.
    QList<MountPath::Step> following;
    // The mounts that hold the bytes of the paths followed, in the order found.
    QStringList holders;

    // The mount whose lane serves the flight next.
    QString nextMount() const { return following.isEmpty() ? holders.first() : following.first().mount; }
    QStringList namedMounts() const
    {
        QStringList all = holders;
        for (const MountPath::Step& step : following) {
            if (!all.contains(step.mount))
                all.append(step.mount);
        }
        return all;
    }
};

struct Running {
    // The mounts it touches now: its lane's while it reads links, its holders while it works.
    QStringList mounts;
    Clock::time_point since;
    std::function<void()> refuse;
    // Told that it does not answer: it no longer counts against its lane.
    bool told = false;
    // Its mounts were asked once it turned slow.
    bool asked = false;
};

struct Queued {
    std::shared_ptr<Flight> flight;
    Clock::time_point since;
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

// A status call under way; `counts` until something on its mount came back meanwhile, which
// says more than the call's silence.
struct Probe {
    Clock::time_point since;
    bool counts = true;
};

// Never destroyed: a thread left blocked at the end of the process still reaches it when it wakes.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<LaneKey, LaneState> lanes;
    // Mounts known not to answer.
    QSet<QString> silent;
    // Mounts where work was turned down since something on them last came back.
    QSet<QString> turnedDown;
    QHash<QString, Probe> probes;
    // Threads of lanes, status calls and the watch.
    int alive = 0;
    int working = 0;
    int laneThreads = 0;
    bool watching = false;
    // The application is ending (endAll): nothing is queued any more.
    bool ending = false;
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
void watch();

// Something on `mount` came back: it answers (guarded by the registry's lock).
void answered(Registry& r, const QString& mount)
{
    r.silent.remove(mount);
    if (const auto probe = r.probes.find(mount); probe != r.probes.end())
        probe->counts = false;
    if (r.turnedDown.remove(mount))
        MountAnswers::post(mount);
}

void refuse(Registry& r, const QString& mount, std::function<void()> refusal,
            std::vector<std::function<void()>>& refusals)
{
    r.turnedDown.insert(mount);
    refusals.push_back(std::move(refusal));
}

// Starts threads for queued work while the lane has room (guarded by the registry's lock); what
// could not start is told it cannot run.
void kick(Registry& r, const LaneKey& key, LaneState& lane, std::vector<std::function<void()>>& refusals)
{
    while (int(lane.queue.size()) > lane.idle() && lane.untold() + lane.idle() < lane.width
           && lane.threads < 2 * lane.width && r.laneThreads < MountWork::maxThreads) {
        ++lane.threads;
        ++r.laneThreads;
        ++r.alive;
        ++r.working;
        if (!startThread([key] { runLane(key); })) {
            --lane.threads;
            --r.laneThreads;
            --r.alive;
            --r.working;
            for (Queued& q : lane.queue)
                refuse(r, key.first, std::move(q.flight->job.refuse), refusals);
            lane.queue.clear();
        }
    }
}

void startWatch(Registry& r)
{
    if (r.watching)
        return;
    r.watching = true;
    ++r.alive;
    if (!startThread(watch)) {
        r.watching = false;
        --r.alive;
    }
}

// Queues a flight in the lane of the mount that serves it next, or turns it down when a mount
// it names is known not to answer or the application is ending: a job whose links led on to
// another mount while the queues were dropped is dropped too (guarded by the registry's lock).
void route(Registry& r, std::shared_ptr<Flight> flight, std::vector<std::function<void()>>& refusals)
{
    if (r.ending) {
        refusals.push_back(std::move(flight->job.refuse));
        return;
    }
    for (const QString& mount : flight->namedMounts()) {
        if (r.silent.contains(mount)) {
            refuse(r, mount, std::move(flight->job.refuse), refusals);
            return;
        }
    }
    const LaneKey key{flight->nextMount(), flight->lane};
    LaneState& lane = r.lanes[key];
    lane.width = std::max(flight->width, 1);
    lane.queue.push_back(Queued{std::move(flight), Clock::now()});
    kick(r, key, lane, refusals);
    startWatch(r);
}

// Reads the links of the flight's paths that lie on `mount` (no lock held).
void follow(Flight& flight, const QString& mount)
{
    for (qsizetype i = 0; i < flight.following.size();) {
        MountPath::Step& step = flight.following[i];
        if (step.mount != mount) {
            ++i;
            continue;
        }
        step = MountPath::follow(step.path, mount, step.links);
        if (step.done) {
            if (!flight.holders.contains(step.mount))
                flight.holders.append(step.mount);
            flight.following.removeAt(i);
        }
    }
}

void runLane(LaneKey key)
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    std::vector<std::function<void()>> refusals;
    for (;;) {
        LaneState& lane = r.lanes[key];
        if (lane.queue.empty() || lane.untold() >= lane.width) {
            --lane.threads;
            --r.laneThreads;
            if (lane.threads == 0 && lane.queue.empty() && lane.running.empty())
                r.lanes.erase(key);
            --r.alive;
            --r.working;
            r.changed.notify_all();
            return;
        }
        std::shared_ptr<Flight> flight = std::move(lane.queue.front().flight);
        lane.queue.pop_front();
        auto running = std::make_shared<Running>(Running{
            .mounts = {key.first}, .since = Clock::now(), .refuse = flight->job.refuse, .told = false, .asked = false});
        lane.running.push_back(running);
        bool works = false;
        if (!flight->following.isEmpty()) {
            guard.unlock();
            follow(*flight, key.first);
            guard.lock();
        }
        if (flight->following.isEmpty() && flight->holders.first() == key.first) {
            running->mounts = flight->holders;
            works = !running->told;
        }
        if (works) {
            guard.unlock();
            flight->job.work();
            // What the job holds goes before its thread counts as idle.
            flight.reset();
            guard.lock();
        }
        r.lanes[key].running.remove(running);
        // Something on its mounts came back: they answer.
        for (const QString& mount : std::as_const(running->mounts))
            answered(r, mount);
        // Its links lead elsewhere: on to the lane of the mount they lead to. A job told meanwhile
        // was answered already.
        if (flight && !works && !running->told)
            route(r, std::move(flight), refusals);
        if (!refusals.empty()) {
            guard.unlock();
            callAll(refusals);
            guard.lock();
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
    r.probes.remove(mount);
    answered(r, mount);
    --r.alive;
    --r.working;
    r.changed.notify_all();
}

void tell(Registry& r, Running& running, std::vector<std::function<void()>>& refusals)
{
    running.told = true;
    for (const QString& mount : std::as_const(running.mounts))
        r.turnedDown.insert(mount);
    refusals.push_back(running.refuse);
}

// Told to every job waiting for or running on `mount` (guarded by the registry's lock).
void markSilent(Registry& r, const QString& mount, std::vector<std::function<void()>>& refusals)
{
    r.silent.insert(mount);
    for (auto& [key, lane] : r.lanes) {
        for (auto it = lane.queue.begin(); it != lane.queue.end();) {
            if (key.first == mount || it->flight->namedMounts().contains(mount)) {
                refuse(r, mount, std::move(it->flight->job.refuse), refusals);
                it = lane.queue.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& running : lane.running) {
            if (!running->told && running->mounts.contains(mount))
                tell(r, *running, refusals);
        }
    }
}

// Asks the mounts of a job that turned slow (guarded by the registry's lock).
void askMounts(Registry& r, Running& running, Clock::time_point now)
{
    running.asked = true;
    for (const QString& mount : std::as_const(running.mounts)) {
        if (r.silent.contains(mount) || r.probes.contains(mount))
            continue;
        r.probes.insert(mount, Probe{now, true});
        ++r.alive;
        ++r.working;
        if (!startThread([mount] { ask(mount); })) {
            r.probes.remove(mount);
            --r.alive;
            --r.working;
        }
    }
}

// Watches the work while there is any: asks the mounts of slow jobs, marks those whose status
// call does not come back in time, and tells the jobs that overstay their patience.
void watch()
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    std::vector<std::function<void()>> refusals;
    for (;;) {
        r.changed.wait_for(guard, std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        for (auto& [key, lane] : r.lanes) {
            for (const auto& running : lane.running) {
                if (running->told)
                    continue;
                if (now - running->since >= MountWork::patience)
                    tell(r, *running, refusals);
                else if (!running->asked && now - running->since >= MountWork::slowAfter)
                    askMounts(r, *running, now);
            }
        }
        for (auto it = r.probes.constBegin(); it != r.probes.constEnd(); ++it) {
            if (it->counts && !r.silent.contains(it.key()) && now - it->since >= MountWork::probePatience)
                markSilent(r, it.key(), refusals);
        }
        for (auto& [key, lane] : r.lanes) {
            kick(r, key, lane, refusals);
            // What cannot start while every job of its lane hangs, and the lane has no thread
            // left to give, is not kept waiting past the patience either.
            const bool stuck = lane.untold() == 0 && lane.idle() == 0
                && (lane.threads >= 2 * lane.width || r.laneThreads >= MountWork::maxThreads);
            if (!stuck)
                continue;
            for (auto it = lane.queue.begin(); it != lane.queue.end();) {
                if (now - it->since >= MountWork::patience) {
                    refuse(r, key.first, std::move(it->flight->job.refuse), refusals);
                    it = lane.queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (!refusals.empty()) {
            guard.unlock();
            callAll(refusals);
            guard.lock();
        }
        if (r.lanes.empty() && r.probes.isEmpty()) {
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
    auto flight = std::make_shared<Flight>();
    flight->lane = QString::fromUtf8(lane.name);
    flight->width = lane.width;
    for (const QString& path : std::as_const(job.paths)) {
        if (!path.isEmpty())
            flight->following.append(MountPath::Step{path, MountPath::firstMount(path), false});
    }
    if (flight->following.isEmpty())
        flight->holders.append(QStringLiteral("/"));
    flight->job = std::move(job);

    Registry& r = registry();
    std::vector<std::function<void()>> refusals;
    {
        const std::lock_guard guard(r.lock);
        route(r, std::move(flight), refusals);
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
    r.ending = true;
    for (auto& [key, lane] : r.lanes) {
        for (Queued& q : lane.queue)
            refusals.push_back(std::move(q.flight->job.refuse));
        lane.queue.clear();
    }
    guard.unlock();
    callAll(refusals);
    guard.lock();
    return r.changed.wait_for(guard, patience, [&] { return r.alive == 0; });
}

} // namespace quillmer
