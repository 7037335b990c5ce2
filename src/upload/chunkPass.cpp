#include "upload/chunkPass.h"

#include "upload/chunkReadAhead.h"
#include "upload/taskGroup.h"
#include "upload/waitClock.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

// Debug lines of the pass's in-flight limit and of jobs that wait for their chunk's read (off by
// default; the link benchmark's --trace turns them on).
Q_LOGGING_CATEGORY(lcChunkPass, "quillmer.upload.chunks", QtWarningMsg)

namespace quillmer::ChunkPass {

namespace {

constexpr double kSlowFactor = 0.7;
constexpr int kSlowStreakToHalve = 3;
constexpr size_t kSpeedHistory = 8;
constexpr double kSpeedWindow = 5.0;
constexpr double kShortestSpan = 0.5;
constexpr std::chrono::milliseconds kPresenceCheck{200};

// The adaptive part of a pass: the in-flight limit and the speeds it is judged by.
class Pace {
public:
    Pace(int limit, double start)
        : m_limit(std::max(limit, 1))
    {
        m_samples.emplace_back(start, 0);
    }

    int limit() const { return m_limit; }

    void addChunkSpeed(double speed)
    {
        if (!m_speeds.empty()) {
            const double mean = std::accumulate(m_speeds.begin(), m_speeds.end(), 0.0) / double(m_speeds.size());
            m_slowStreak = speed < kSlowFactor * mean ? m_slowStreak + 1 : 0;
        }
        m_speeds.push_back(speed);
        if (m_speeds.size() > kSpeedHistory)
            m_speeds.pop_front();
        if (m_slowStreak >= kSlowStreakToHalve && m_limit >= 2) {
            m_limit /= 2;
            m_slowStreak = 0;
        }
    }

    // The bytes delivered since the span's start over the span. A sample marks the moment its
    // bytes had arrived, so the oldest sample only opens the span and its own bytes (which
    // arrived before it) are not counted. The pass's start is the first opening; samples older
    // than the window are dropped except the newest of them, which stays as the opening, so chunks
    // that arrive further apart than the window still measure over the time they took.
    double taskSpeed(double now, qint64 bytes)
    {
        m_samples.emplace_back(now, bytes);
        while (m_samples.size() > 2 && now - m_samples[1].first > kSpeedWindow)
            m_samples.pop_front();
        qint64 sum = 0;
        for (size_t i = 1; i < m_samples.size(); ++i)
            sum += m_samples[i].second;
        return double(sum) / std::max(now - m_samples.front().first, kShortestSpan);
    }

private:
    int m_limit;
    int m_slowStreak = 0;
    std::deque<double> m_speeds;
    std::deque<std::pair<double, qint64>> m_samples;
};

} // namespace

QCoro::Task<ChunkPassOutcome> run(Plan plan, Hooks hooks, QThreadPool* pool, WaitClock* clock, CancellationToken cancel)
{
    // Lambdas below capture locals only, never this coroutine's parameters.
    const auto read = hooks.read;
    const auto send = hooks.send;
    const QList<qint64> indices = plan.indices;
    const int readAheadDepth = std::max(plan.readAhead, 0);
    const CancellationToken token = cancel;

    TaskGroup<ChunkResult> group(pool, cancel);
    // The reads the pass made that may still be to come or under way; all are settled before it
    // returns.
    std::vector<std::shared_ptr<ChunkReadAhead>> reads;
    // Reads started ahead of their chunk's job, in the order of `indices`.
    std::deque<std::pair<qint64, std::shared_ptr<ChunkReadAhead>>> ahead;
    const auto newRead = [&](qint64 index) {
        auto made = std::make_shared<ChunkReadAhead>(
            [read, index](const CancellationToken& t) { return read(index, t); });
        reads.push_back(made);
        return made;
    };
    qsizetype nextIndex = 0;
    qsizetype nextRead = 0;
    const auto launchNext = [&] {
        if (nextIndex >= indices.size())
            return;
        const qint64 index = indices[nextIndex++];
        std::shared_ptr<ChunkReadAhead> chunk;
        if (!ahead.empty() && ahead.front().first == index) {
            chunk = std::move(ahead.front().second);
            ahead.pop_front();
        } else {
            chunk = newRead(index);
        }
        group.start([chunk, send, index](const CancellationToken& t) {
            QElapsedTimer waited;
            waited.start();
            const PreparedChunk prepared = chunk->take(t);
            qCDebug(lcChunkPass, "read %lld read_wait_ms=%.1f", static_cast<long long>(index),
                    double(waited.nsecsElapsed()) / 1e6);
            return send(prepared, t);
        });
    };

    Pace pace(plan.initialLimit, clock->monotonic());
    // Tops the chunks read ahead up to the depth (never past the in-flight limit), starting after
    // the last chunk handed to a job.
    const auto readAhead = [&] {
        std::erase_if(reads, [](const std::shared_ptr<ChunkReadAhead>& r) { return r->done(); });
        nextRead = std::max(nextRead, nextIndex);
        const size_t depth = size_t(std::min(readAheadDepth, pace.limit()));
        while (ahead.size() < depth && nextRead < indices.size()) {
            const qint64 index = indices[nextRead++];
            const std::shared_ptr<ChunkReadAhead> chunk = newRead(index);
            ahead.emplace_back(index, chunk);
            pool->start([chunk, token] { chunk->runAhead(token); });
        }
    };

    qCDebug(lcChunkPass, "limit %d", pace.limit());
    for (int i = 0; i < pace.limit(); ++i)
        launchNext();
    readAhead();

    // A pause or removal seen while no chunk finishes (jobs waiting in the limiter or a
    // back-off) stops the jobs at once; the collecting loop below then ends with it.
    std::optional<TaskPresence> stoppedBy;
    const auto checkPresence = [&] {
        const TaskPresence presence = hooks.presence();
        if (presence != TaskPresence::active && !stoppedBy) {
            stoppedBy = presence;
            group.cancel();
        }
    };
    QTimer presenceWatch;
    presenceWatch.setInterval(kPresenceCheck);
    QObject::connect(&presenceWatch, &QTimer::timeout, checkPresence);
    presenceWatch.start();

    qint64 received = std::min(plan.startReceived, plan.fileSize);
    qint64 confirmed = plan.startConfirmed;
    std::exception_ptr failure;
    try {
        while (group.pending() > 0 && !stoppedBy) {
            const std::optional<ChunkResult> result = co_await group.next();
            if (!result || stoppedBy)
                break;
            received = std::min(received + result->bytes, plan.fileSize);
            ++confirmed;
            const int limitBefore = pace.limit();
            pace.addChunkSpeed(double(result->bytes) / std::max(result->seconds, 0.001));
            if (pace.limit() != limitBefore)
                qCDebug(lcChunkPass, "limit %d", pace.limit());
            const double speed = pace.taskSpeed(clock->monotonic(), result->bytes);
            hooks.collected(ChunkProgress{received, confirmed, speed, pace.limit()});

            checkPresence();
            if (stoppedBy)
                break;
            while (group.pending() < pace.limit() && nextIndex < indices.size())
                launchNext();
            readAhead();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    presenceWatch.stop();
    if (failure || stoppedBy)
        co_await group.drain();
    ahead.clear();
    for (const std::shared_ptr<ChunkReadAhead>& r : reads) {
        QFuture<void> settled = r->settle();
        co_await settled;
    }
    // Jobs cut short by a pause or removal fail with Cancelled; the outcome is the stop.
    if (stoppedBy)
        co_return *stoppedBy == TaskPresence::paused ? ChunkPassOutcome::paused : ChunkPassOutcome::gone;
    if (failure)
        std::rethrow_exception(failure);
    co_return ChunkPassOutcome::finished;
}

} // namespace quillmer::ChunkPass
