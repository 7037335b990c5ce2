#pragma once

#include "upload/cancellationToken.h"
#include "upload/preparedChunk.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace quillmer {

// One chunk's read, shared by a worker that reads it ahead of the chunk's turn (while earlier
// chunks are sent) and by the chunk's own job. Whichever starts first reads; the job takes the
// result, waiting for a read under way on another thread. A job never waits for a worker that has
// not started, so a pool full of jobs cannot stall on read-aheads queued behind them.
class ChunkReadAhead {
public:
    using Read = std::function<PreparedChunk(const CancellationToken&)>;

    explicit ChunkReadAhead(Read read);
    ~ChunkReadAhead();
    ChunkReadAhead(const ChunkReadAhead&) = delete;
    ChunkReadAhead& operator=(const ChunkReadAhead&) = delete;

    // On the read-ahead worker: reads, unless the job or settle() came first. A failure is kept
    // for the job.
    void runAhead(const CancellationToken& token);
    // In the chunk's job, once: the chunk, read here when no worker has started on it. Rethrows
    // the read's failure.
    PreparedChunk take(const CancellationToken& token);
    // When the pass ends: a read not yet started never will be. The future finishes once no read
    // of this chunk is under way.
    QFuture<void> settle();
    // Whether a read of this chunk ran to its end, or never will run.
    bool done() const { return m_finished.future().isFinished(); }

private:
    bool claim() { return !m_claimed.exchange(true); }

    Read m_read;
    std::atomic<bool> m_claimed{false};
    std::mutex m_mutex;
    std::optional<PreparedChunk> m_chunk;
    std::exception_ptr m_failure;
    QPromise<void> m_finished;
};

} // namespace quillmer
