/*
 * Turns a task's growing byte counts into speeds, measured from the last sample that was kept.
 */
#include "upload/sftpRateSampler.h"

namespace quillmer {

namespace {

constexpr double minSampleSeconds = 0.2;

} // namespace

void SftpRateSampler::start(const QUuid& taskId, double now, qint64 bytes)
{
    m_samples.insert(taskId, {now, bytes});
}

std::optional<double> SftpRateSampler::sample(const QUuid& taskId, double now, qint64 bytes)
{
    const auto it = m_samples.find(taskId);
    if (it == m_samples.end()) {
        m_samples.insert(taskId, {now, bytes});
        return std::nullopt;
    }
    const double elapsed = now - it->at;
    // A refused count leaves the sample alone, so the next span is longer: 1000 bytes at 5.0 s,
    // then 4000 at 5.5 s, gives 6000 bytes/s.
    if (elapsed <= minSampleSeconds || bytes <= it->bytes)
        return std::nullopt;
    const double speed = double(bytes - it->bytes) / elapsed;
    *it = {now, bytes};
    return speed;
}

void SftpRateSampler::finish(const QUuid& taskId)
{
    m_samples.remove(taskId);
}

} // namespace quillmer
