#include "upload/chunkBuffers.h"

#include <utility>

namespace quillmer {

ChunkBuffers::Lease::Lease(std::shared_ptr<ChunkBuffers> pool)
    : m_pool(std::move(pool))
{
    if (!m_pool)
        return;
    std::lock_guard lock(m_pool->m_lock);
    if (!m_pool->m_idle.empty()) {
        m_bytes = std::move(m_pool->m_idle.back());
        m_pool->m_idle.pop_back();
    }
}

ChunkBuffers::Lease::~Lease()
{
    // A buffer something else still holds a reference to is left to it: the next job would only
    // have to copy it before writing.
    if (!m_pool || !m_bytes.isDetached())
        return;
    std::lock_guard lock(m_pool->m_lock);
    m_pool->m_idle.push_back(std::move(m_bytes));
}

} // namespace quillmer
