// A 2 MiB/s limit held by a real upload: the engine sends a 72 MiB file to the simulator with the
// limit set, in real time, and the rate is measured from the task's progress between the first
// and the last collected chunk (the bucket's initial burst and the 8 MiB chunk granularity left
// out), over about 30 s. Printed beside the limit, and as the deviation beside the ±5 % allowed.
#include "engineFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace quillmer;
using namespace quillmer::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr qint64 kLimit = 2 << 20;
    constexpr qint64 kSize = qint64(72) << 20;

    EngineFixture f(true, 0);
    f.host.speedLimit = kLimit;
    QDir().mkpath(f.dir.filePath(QStringLiteral("media")));
    const QString path = f.dir.write(QStringLiteral("media/limited.bin"), patternedBytes(kSize, 3));
    const QUuid id = f.addTask(path, kSize);

    QElapsedTimer clock;
    clock.start();
    struct Sample {
        double at;
        qint64 received;
    };
    std::vector<Sample> samples;
    qint64 lastConfirmed = -1;
    f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
        const SyncTask* t = h.task(taskId);
        if (t->status == SyncTaskStatus::uploading && t->confirmedChunks != lastConfirmed) {
            lastConfirmed = t->confirmedChunks;
            samples.push_back({clock.nsecsElapsed() / 1e9, t->receivedBytes});
        }
    };
    f.runEngine(600000);
    if (f.host.task(id)->status != SyncTaskStatus::success || samples.size() < 3)
        return 1;
    // The first sample is the session's start; the second is the first collected chunk.
    const Sample& first = samples[1];
    const Sample& last = samples.back();
    const double rate = double(last.received - first.received) / (last.at - first.at);
    const double deviation = std::max(std::fabs(rate - double(kLimit)) / double(kLimit) * 100.0, 0.001);
    std::printf("upload_limit_2mib ours=%.3f ref=%.3f ratio=%.3f unit=MiB/s\n", rate / (1 << 20),
                double(kLimit) / (1 << 20), rate / double(kLimit));
    std::printf("upload_limit_2mib_deviation ours=%.3f ref=5.000 ratio=%.1f unit=%%\n", deviation, 5.0 / deviation);
    return 0;
}
