#pragma once

#include "upload/cancellationToken.h"
#include "upload/chunkResult.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class QThreadPool;

namespace quillmer {

class WaitClock;

enum class ChunkPassOutcome {
    finished, // every index was sent, or there was nothing to send
    paused,   // the task's pause flag was seen
    gone,     // the task was removed; nothing more may be written to it or sent for it
};

// Whether the task a pass uploads for may go on.
enum class TaskPresence { active, paused, gone };

// The task's progress after one collected chunk.
struct ChunkProgress {
    qint64 receivedBytes = 0;
    qint64 confirmedChunks = 0;
    double speedBps = 0;
    // The in-flight limit in force after this chunk (only ever halved within a pass).
    int inFlightLimit = 0;
};

// One pass of a chunked upload: sends the chunks of `indices` as parallel jobs on the pool and
// collects them in completion order on the calling (GUI) thread.
namespace ChunkPass {

struct Plan {
    QList<qint64> indices;     // ascending
    qint64 fileSize = 0;
    qint64 startReceived = 0;  // bytes counted as delivered when the pass starts
    qint64 startConfirmed = 0; // chunks the node already holds
    int initialLimit = 1;      // most chunks in flight at the start
};

struct Hooks {
    // One chunk's job, run on a worker thread.
    std::function<ChunkResult(qint64 index, const CancellationToken& token)> job;
    // Called on the calling thread after every collected chunk.
    std::function<void(const ChunkProgress&)> collected;
    // Asked after every collected chunk and every 0.2 s in between (jobs may sit in the rate
    // limiter or a back-off for long); paused or gone cancels the pass's jobs, drains them and
    // ends the pass with that outcome.
    std::function<TaskPresence()> presence;
};

// After each chunk: received grows by its bytes (never past the file size); its speed is
// compared with the mean of the up to eight chunks before it, and three chunks in a row below
// 0.7 of that mean halve the in-flight limit (down to 1); the task speed is the bytes of the
// chunks collected in the last 5 s over max(their span, 0.5 s). A job's failure cancels and
// drains the others and is rethrown. `cancel` is handed to every job; the pass cancels it when it
// stops early, and its owner may cancel it from outside to stop the jobs at once (their waits
// and sends end on it).
QCoro::Task<ChunkPassOutcome> run(Plan plan, Hooks hooks, QThreadPool* pool, WaitClock* clock,
                                  CancellationToken cancel = CancellationToken());

} // namespace ChunkPass

} // namespace quillmer
