#include "base/uuidSource.h"

#include <QRandomGenerator>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace quillmer {

namespace {

// Version-4 UUIDs from the kernel's random source, drawn a few kilobytes at a time: a scan may
// ask for ten thousand in one step, and QUuid::createUuid's CPU random instruction costs about a
// microsecond a call on virtual machines.
class SystemUuidSource final : public UuidSource {
public:
    QUuid next() override
    {
        std::array<char, 16> bytes{};
        {
            const std::lock_guard guard(m_lock);
            if (m_used == m_pool.size())
                refill();
            std::memcpy(bytes.data(), m_pool.data() + m_used, bytes.size());
            m_used += bytes.size();
        }
        bytes[6] = char((uchar(bytes[6]) & 0x0f) | 0x40); // version 4
        bytes[8] = char((uchar(bytes[8]) & 0x3f) | 0x80); // the RFC 4122 variant
        return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

private:
    void refill()
    {
        size_t filled = 0;
        while (filled < m_pool.size()) {
            const ssize_t got = ::getrandom(m_pool.data() + filled, m_pool.size() - filled, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += size_t(got);
        }
        if (filled < m_pool.size()) {
            // No getrandom (or it failed): Qt's system generator reads the same source otherwise.
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(m_pool.data()),
                                                  qsizetype(m_pool.size() / sizeof(quint32)));
        }
        m_used = 0;
    }

    std::mutex m_lock;
    static constexpr size_t kPoolBytes = 4096;
    alignas(quint32) std::array<char, kPoolBytes> m_pool{};
    size_t m_used = kPoolBytes;
};

} // namespace

UuidSource& UuidSource::system()
{
    static SystemUuidSource source;
    return source;
}

QString uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quillmer
