#include "upload/chunkReadAhead.h"

#include "base/cancelToken.h"

#include <utility>

namespace quillmer {

namespace {

// Finishes the promise on every way out of a read.
struct Finish {
    QPromise<void>& promise;
    ~Finish() { promise.finish(); }
};

} // namespace

ChunkReadAhead::ChunkReadAhead(Read read)
    : m_read(std::move(read))
{
    m_finished.start();
}

ChunkReadAhead::~ChunkReadAhead()
{
    if (claim())
        m_finished.finish();
}

void ChunkReadAhead::runAhead(const CancellationToken& token)
{
    if (!claim())
        return;
    const Finish finish{m_finished};
    try {
        PreparedChunk chunk = m_read(token);
        const std::lock_guard lock(m_mutex);
        m_chunk.emplace(std::move(chunk));
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
}

PreparedChunk ChunkReadAhead::take(const CancellationToken& token)
{
    if (claim()) {
        const Finish finish{m_finished};
        return m_read(token);
    }
    // The worker checks the token before every block it reads, so a cancel ends this wait soon.
    QFuture<void> finished = m_finished.future();
    finished.waitForFinished();
    const std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
    // Settled by a pass that ended first.
    if (!m_chunk)
        throw Cancelled();
    PreparedChunk chunk = std::move(*m_chunk);
    m_chunk.reset();
    return chunk;
}

QFuture<void> ChunkReadAhead::settle()
{
    if (claim())
        m_finished.finish();
    return m_finished.future();
}

} // namespace quillmer
