#pragma once

#include <QHash>
#include <QUuid>

#include <optional>

namespace quillmer {

// The speed of running SFTP copies, from rsync's byte counts: one sample (time, bytes) per task,
// kept while its rsync runs. A new speed is taken only when more than 0.2 s have passed and the
// count grew since the sample; the sample then moves forward. Times are seconds on a monotonic
// scale (WaitClock::monotonic).
class SftpRateSampler {
public:
    void start(const QUuid& taskId, double now, qint64 bytes);
    // Bytes per second, or nothing when no speed is taken from this count.
    std::optional<double> sample(const QUuid& taskId, double now, qint64 bytes);
    void finish(const QUuid& taskId);
    bool isRunning(const QUuid& taskId) const { return m_samples.contains(taskId); }

private:
    struct Sample {
        double at = 0;
        qint64 bytes = 0;
    };
    QHash<QUuid, Sample> m_samples;
};

} // namespace quillmer
