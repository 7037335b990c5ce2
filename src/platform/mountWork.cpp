#include "platform/mountWork.h"

#include "platform/mountPath.h"
#include "platform/mountTable.h"

#include <QFile>
#include <QHash>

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
using Delay = MountWork::Delay;

// Status calls of one mount that may be under way at once: one that never comes back (a file
// system detached while it stopped answering) does not keep the next from asking a new one.
constexpr int maxCallsPerMount = 2;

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
    // The most its caller was told so far (guarded by the registry's lock).
    std::optional<Delay> told;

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
    std::shared_ptr<Flight> flight;
    // The mounts it touches now: its lane's while it reads links, its holders while it works.
    QStringList mounts;
    // The file system mounted at its lane's point when it began.
    qint64 mountId = -1;
    Clock::time_point since;
    // Its mounts were asked once it turned slow.
    bool asked = false;

    bool late() const { return flight->told.has_value(); }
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
    int late() const
    {
        return int(std::count_if(running.begin(), running.end(), [](const auto& r) { return r->late(); }));
    }
    int onTime() const { return int(running.size()) - late(); }
};

using LaneKey = std::pair<QString, QString>;

// What is known of one mount's answers.
struct MountState {
    bool silent = false;
    // The file system found silent: one mounted anew at the point is not.
    qint64 silentId = -1;
    // Status calls under way; some may never come back.
    int calls = 0;
    // The newest status call began then and nothing on the mount came back since.
    bool waiting = false;
    Clock::time_point askedAt;
};

// Never destroyed: a thread left blocked at the end of the process still reaches it when it wakes.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<LaneKey, LaneState> lanes;
    QHash<QString, MountState> mounts;
    // Threads of lanes, status calls and the watch.
    int alive = 0;
    int working = 0;
    bool watching = false;
    // The application is ending (endAll): nothing is queued any more.
    bool ending = false;

    bool silent(const QString& mount) const
    {
        const auto it = mounts.constFind(mount);
        return it != mounts.constEnd() && it->silent;
    }
    int lateThreads() const
    {
        int n = 0;
        for (const auto& [key, lane] : lanes)
            n += lane.late();
        return n;
    }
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

// What is to be said to callers once the registry's lock is let go.
struct Calls {
    std::vector<std::function<void()>> refusals;
    std::vector<std::pair<MountWork::Late, Delay>> tellings;

    bool empty() const { return refusals.empty() && tellings.empty(); }
    void make()
    {
        for (auto& [late, delay] : tellings)
            late(delay);
        tellings.clear();
        for (auto& refuse : refusals)
            refuse();
        refusals.clear();
    }
};

void makeUnlocked(std::unique_lock<std::mutex>& guard, Calls& calls)
{
    if (calls.empty())
        return;
    guard.unlock();
    calls.make();
    guard.lock();
}

void runLane(LaneKey key);
void watch();

// Tells the flight's caller it is late by `delay`, unless it was told as much before.
void tell(Flight& flight, Delay delay, Calls& calls)
{
    if (flight.told && *flight.told >= delay)
        return;
    flight.told = delay;
    if (flight.job.late)
        calls.tellings.emplace_back(flight.job.late, delay);
}

Delay delayOf(const Registry& r, const QStringList& mounts)
{
    const bool silent = std::any_of(mounts.begin(), mounts.end(), [&](const QString& m) { return r.silent(m); });
    return silent ? Delay::silent : Delay::slow;
}

// Whether `lane` of `mount` may start one more thread now (guarded by the registry's lock).
bool mayStart(const Registry& r, const LaneKey& key, const LaneState& lane)
{
    if (r.ending || r.silent(key.first) || int(lane.queue.size()) <= lane.idle())
        return false;
    // A lane of width 1 keeps its order: nothing passes a job that is late.
    if (lane.width == 1 ? lane.threads > 0 : lane.onTime() + lane.idle() >= lane.width)
        return false;
    const int late = lane.late();
    if (late == 0)
        return true;
    // Late jobs on a file system since detached weigh on it, not on the one mounted now.
    const qint64 now = MountTable::idOf(key.first);
    const int charged = int(std::count_if(lane.running.begin(), lane.running.end(),
                                          [now](const auto& j) { return j->late() && j->mountId == now; }));
    return charged < lane.width && r.lateThreads() < MountWork::maxThreads;
}

// Starts threads for queued work while the lane may (guarded by the registry's lock); what could
// not start for want of a thread is told it will never run.
void kick(Registry& r, const LaneKey& key, LaneState& lane, Calls& calls)
{
    while (mayStart(r, key, lane)) {
        ++lane.threads;
        ++r.alive;
        ++r.working;
        if (!startThread([key] { runLane(key); })) {
            --lane.threads;
            --r.alive;
            --r.working;
            for (Queued& q : lane.queue)
                calls.refusals.push_back(std::move(q.flight->job.refuse));
            lane.queue.clear();
        }
    }
}

void kickMount(Registry& r, const QString& mount, Calls& calls)
{
    for (auto& [key, lane] : r.lanes) {
        if (key.first == mount)
            kick(r, key, lane, calls);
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

// A mount known silent whose point now holds another file system (the silent one was detached
// and something mounted there anew) is not known silent: what waits for it may start (guarded
// by the registry's lock).
void forgetIfMountedAnew(Registry& r, const QString& mount, Calls& calls)
{
    const auto it = r.mounts.find(mount);
    if (it == r.mounts.end() || !it->silent || MountTable::idOf(mount) == it->silentId)
        return;
    it->silent = false;
    it->waiting = false;
    kickMount(r, mount, calls);
}

// Queues a flight in the lane of the mount that serves it next, telling it at once when a mount
// it names is known not to answer; turns it down when the application is ending: a job whose
// links led on to another mount while the queues were dropped is dropped too (guarded by the
// registry's lock).
void route(Registry& r, std::shared_ptr<Flight> flight, Calls& calls)
{
    if (r.ending) {
        calls.refusals.push_back(std::move(flight->job.refuse));
        return;
    }
    for (const QString& mount : flight->namedMounts())
        forgetIfMountedAnew(r, mount, calls);
    if (delayOf(r, flight->namedMounts()) == Delay::silent)
        tell(*flight, Delay::silent, calls);
    const LaneKey key{flight->nextMount(), flight->lane};
    LaneState& lane = r.lanes[key];
    lane.width = std::max(flight->width, 1);
    lane.queue.push_back(Queued{std::move(flight), Clock::now()});
    kick(r, key, lane, calls);
    startWatch(r);
}

// Something on `mount` came back: it answers, and what waits for it may run (guarded by the
// registry's lock).
void answered(Registry& r, const QString& mount, Calls& calls)
{
    const auto it = r.mounts.find(mount);
    if (it == r.mounts.end())
        return;
    it->waiting = false;
    if (it->silent) {
        it->silent = false;
        kickMount(r, mount, calls);
    }
    if (it->calls == 0)
        r.mounts.erase(it);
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
    Calls calls;
    for (;;) {
        LaneState& lane = r.lanes[key];
        const bool order = lane.width == 1 && !lane.running.empty();
        if (lane.queue.empty() || r.ending || r.silent(key.first) || order || lane.onTime() >= lane.width) {
            --lane.threads;
            if (lane.threads == 0 && lane.queue.empty() && lane.running.empty())
                r.lanes.erase(key);
            --r.alive;
            --r.working;
            r.changed.notify_all();
            return;
        }
        std::shared_ptr<Flight> flight = std::move(lane.queue.front().flight);
        lane.queue.pop_front();
        auto running = std::make_shared<Running>(Running{.flight = flight,
                                                         .mounts = {key.first},
                                                         .mountId = MountTable::idOf(key.first),
                                                         .since = Clock::now(),
                                                         .asked = false});
        lane.running.push_back(running);
        if (!flight->following.isEmpty()) {
            guard.unlock();
            follow(*flight, key.first);
            guard.lock();
        }
        const bool works = flight->following.isEmpty() && flight->holders.first() == key.first;
        if (works) {
            running->mounts = flight->holders;
            guard.unlock();
            flight->job.work();
            guard.lock();
        }
        r.lanes[key].running.remove(running);
        // Something on its mounts came back: they answer.
        for (const QString& mount : std::as_const(running->mounts))
            answered(r, mount, calls);
        running.reset();
        if (works) {
            // What the job holds goes before its thread counts as idle.
            guard.unlock();
            flight.reset();
            guard.lock();
        } else {
            // Its links lead elsewhere: on to the lane of the mount they lead to.
            route(r, std::move(flight), calls);
        }
        // What waited behind it in an ordered lane, or for a thread, may start now.
        kick(r, key, r.lanes[key], calls);
        makeUnlocked(guard, calls);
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
    std::unique_lock guard(r.lock);
    Calls calls;
    if (const auto it = r.mounts.find(mount); it != r.mounts.end())
        --it->calls;
    answered(r, mount, calls);
    --r.alive;
    --r.working;
    r.changed.notify_all();
    makeUnlocked(guard, calls);
}

// Starts a status call of `mount`, unless as many as may be are under way (guarded by the
// registry's lock).
void askMount(Registry& r, const QString& mount, Clock::time_point now)
{
    MountState& m = r.mounts[mount];
    if (m.calls >= maxCallsPerMount)
        return;
    ++r.alive;
    ++r.working;
    if (!startThread([mount] { ask(mount); })) {
        --r.alive;
        --r.working;
        return;
    }
    ++m.calls;
    m.waiting = true;
    m.askedAt = now;
}

// Tells every job waiting for or running on `mount` (guarded by the registry's lock).
void markSilent(Registry& r, const QString& mount, Calls& calls)
{
    MountState& m = r.mounts[mount];
    m.silent = true;
    m.silentId = MountTable::idOf(mount);
    for (auto& [key, lane] : r.lanes) {
        for (Queued& q : lane.queue) {
            if (key.first == mount || q.flight->namedMounts().contains(mount))
                tell(*q.flight, Delay::silent, calls);
        }
        for (const auto& running : lane.running) {
            if (running->mounts.contains(mount))
                tell(*running->flight, Delay::silent, calls);
        }
    }
}

// Whether a status call of `mount` is under way with no verdict yet (guarded by the lock).
bool asking(const Registry& r, const QString& mount)
{
    const auto it = r.mounts.constFind(mount);
    return it != r.mounts.constEnd() && it->waiting && !it->silent;
}

// One look at everything (guarded by the registry's lock).
void review(Registry& r, Clock::time_point now, Calls& calls)
{
    // Verdicts first, so a job reaching its patience meanwhile is told what its mount said.
    QStringList waitedFor;
    for (const auto& [key, lane] : r.lanes) {
        if (!lane.queue.empty() || !lane.running.empty())
            waitedFor.append(key.first);
    }
    for (auto it = r.mounts.begin(); it != r.mounts.end(); ++it) {
        MountState& m = it.value();
        forgetIfMountedAnew(r, it.key(), calls);
        if (!m.silent && m.waiting && now - m.askedAt >= MountWork::probePatience) {
            markSilent(r, it.key(), calls);
        } else if (m.silent && waitedFor.contains(it.key()) && now - m.askedAt >= MountWork::askAgainAfter) {
            askMount(r, it.key(), now);
        }
    }
    for (auto& [key, lane] : r.lanes) {
        bool lateAhead = false;
        for (const auto& running : lane.running) {
            lateAhead = lateAhead || running->late();
            if (running->late())
                continue;
            if (now - running->since >= MountWork::patience) {
                // A mount still asked is given its verdict first.
                const bool verdictDue = std::any_of(running->mounts.begin(), running->mounts.end(),
                                                    [&](const QString& m) { return asking(r, m); });
                if (!verdictDue)
                    tell(*running->flight, delayOf(r, running->mounts), calls);
            } else if (!running->asked && now - running->since >= MountWork::slowAfter) {
                running->asked = true;
                for (const QString& mount : std::as_const(running->mounts)) {
                    if (!r.silent(mount) && !asking(r, mount))
                        askMount(r, mount, now);
                }
            }
        }
        for (Queued& q : lane.queue) {
            if (lateAhead && now - q.since >= MountWork::patience)
                tell(*q.flight, delayOf(r, q.flight->namedMounts()), calls);
        }
        kick(r, key, lane, calls);
    }
}

// Watches the work while there is any: asks the mounts of slow jobs, marks those whose status
// call does not come back in time, and tells the jobs that overstay their patience.
void watch()
{
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    Calls calls;
    for (;;) {
        r.changed.wait_for(guard, std::chrono::milliseconds(100));
        review(r, Clock::now(), calls);
        makeUnlocked(guard, calls);
        const bool work = std::any_of(r.lanes.begin(), r.lanes.end(), [](const auto& entry) {
            return !entry.second.queue.empty() || !entry.second.running.empty();
        });
        if (!work) {
            r.watching = false;
            --r.alive;
            r.changed.notify_all();
            return;
        }
    }
}

} // namespace

MountWork::Late MountWork::postedLate(QObject* receiver, Late late)
{
    return [receiver = QPointer<QObject>(receiver), late = std::move(late)](Delay delay) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, late, delay] {
                if (receiver)
                    late(delay);
            },
            Qt::QueuedConnection);
    };
}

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
    Calls calls;
    {
        const std::lock_guard guard(r.lock);
        route(r, std::move(flight), calls);
    }
    calls.make();
}

bool MountWork::knownSilent(const QString& path)
{
    const QString mount = MountTable::mountPointOf(path);
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.silent(mount);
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
    Calls calls;
    std::unique_lock guard(r.lock);
    r.ending = true;
    for (auto& [key, lane] : r.lanes) {
        for (Queued& q : lane.queue)
            calls.refusals.push_back(std::move(q.flight->job.refuse));
        lane.queue.clear();
    }
    makeUnlocked(guard, calls);
    return r.changed.wait_for(guard, patience, [&] { return r.alive == 0; });
}

} // namespace quillmer
