#pragma once

#include "upload/cancellationToken.h"
#include "upload/chunkResult.h"
#include "upload/preparedChunk.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class QThreadPool;

namespace quillmer {

class WaitClock;

enum class ChunkPassOutcome {
    finished, // every index was sent, or there was nothing to send
    paused, // the task's pause flag was seen
    gone, // the task was removed; nothing more may be written to it or sent for it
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
// collects them in completion order on the calling (GUI) thread. The chunks after those in flight
// are read ahead, while those are sent, so a job that starts finds its chunk read and hashed.
namespace ChunkPass {

struct Plan {
    QList<qint64> indices; // ascending
    qint64 fileSize = 0;
    qint64 startReceived = 0; // bytes counted as delivered when the pass starts
    qint64 startConfirmed = 0; // chunks the node already holds
    int initialLimit = 1; // most chunks in flight at the start
    int readAhead = 0; // most chunks read ahead of their job (never more than the limit)
};

struct Hooks {
    // Reads and hashes one chunk, on a worker thread: ahead of its turn, or in its job when no
    // read-ahead started on it first.
    std::function<PreparedChunk(qint64 index, const CancellationToken& token)> read;
    // Sends one chunk read by `read`, on a worker thread; chunks are handed to it in the order
    // of `indices`, at most the in-flight limit at once.
    std::function<ChunkResult(const PreparedChunk& chunk, const CancellationToken& token)> send;
    // Called on the calling thread after every collected chunk.
    std::function<void(const ChunkProgress&)> collected;
    // Asked after every collected chunk and every 0.2 s in between (jobs may sit in the rate
    // limiter or a back-off for long); paused or gone cancels the pass's jobs, drains them and
    // ends the pass with that outcome.
    std::function<TaskPresence()> presence;
};

// After each chunk: received grows by its bytes (never past the file size); its speed is
// compared with the mean of the up to eight chunks before it, and three chunks in a row below
// 0.7 of that mean halve the in-flight limit (down to 1); the task speed is the bytes collected
// after the oldest sample of the last 5 s (the pass's start, or the last chunk before the window)
// over max(the time since that sample, 0.5 s). A job's failure cancels and
// drains the others and is rethrown; a read's failure is its chunk's job's. `cancel` is handed to
// every read and job; the pass cancels it when it stops early, and its owner may cancel it from
// outside to stop them at once (their reads, waits and sends end on it). On every way out no
// read or job of the pass is still running, and chunks read ahead and not sent are dropped.
QCoro::Task<ChunkPassOutcome> run(Plan plan, Hooks hooks, QThreadPool* pool, WaitClock* clock,
                                  CancellationToken cancel = CancellationToken());

} // namespace ChunkPass

} // namespace quillmer
