#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

namespace quillmer {

// Chunk buffers handed from one chunk of an upload to the next, so a chunk is read into memory
// an earlier chunk already touched instead of a fresh allocation the kernel must map, fault in
// and zero page by page. Holds at most as many buffers as chunks were in memory at once (those
// being sent and those read ahead of them); they are freed with the last owner of the pool.
class ChunkBuffers {
public:
    // One buffer on loan to a chunk; it goes back to the pool when the lease ends, on every way
    // out. A lease without a pool holds a buffer of its own.
    class Lease {
    public:
        Lease() = default;
        explicit Lease(std::shared_ptr<ChunkBuffers> pool);
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        QByteArray& bytes() { return m_bytes; }
        const QByteArray& bytes() const { return m_bytes; }

    private:
        std::shared_ptr<ChunkBuffers> m_pool;
        QByteArray m_bytes;
    };

private:
    std::mutex m_lock;
    std::vector<QByteArray> m_idle;
};

} // namespace quillmer
