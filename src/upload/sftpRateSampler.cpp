#include "upload/sftpRateSampler.h"

namespace quillmer {

namespace {

constexpr qint64 minSampleMs = 200;

} // namespace

void SftpRateSampler::start(const QUuid& taskId, const QDateTime& now, qint64 bytes)
{
    m_samples.insert(taskId, {now, bytes});
}

std::optional<double> SftpRateSampler::sample(const QUuid& taskId, const QDateTime& now, qint64 bytes)
{
    const auto it = m_samples.find(taskId);
    if (it == m_samples.end()) {
        m_samples.insert(taskId, {now, bytes});
        return std::nullopt;
    }
    const qint64 elapsedMs = it->at.msecsTo(now);
    if (elapsedMs <= minSampleMs || bytes <= it->bytes)
        return std::nullopt;
    const double speed = double(bytes - it->bytes) * 1000.0 / double(elapsedMs);
    *it = {now, bytes};
    return speed;
}

void SftpRateSampler::finish(const QUuid& taskId)
{
    m_samples.remove(taskId);
}

} // namespace quillmer
