// Uploading a 1 GiB file to the simulator (control plane and node in this process, pinned HTTPS
// on loopback, no limit, default parallelism): the chunk phase's MB/s beside `curl -T` of the
// same file to the same server; the process's peak resident memory after our upload (before
// curl runs; it includes the simulator's own buffers, so it is an upper bound); and the GUI
// thread's event-loop lag during the upload, the lateness of a 10 ms timer, at the 99th
// percentile.
#include "engineFixture.h"

#include "peer/peerReply.h"
#include "peer/peerRequest.h"
#include "upload/uploadEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;

QString writeBigFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
    return path;
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    EngineFixture f(true, 0);
    f.server.route("PUT", QStringLiteral("/bench/sink"),
                   [](const peer::PeerRequest&) { return peer::PeerReply::json(200, {{"ok", true}}); });
    QDir().mkpath(f.dir.filePath(QStringLiteral("media")));
    const QString path = writeBigFile(f.dir.filePath(QStringLiteral("media/big.bin")));
    const QUuid id = f.addTask(path, kFileSize);

    // Hash first, outside the measured chunk phase.
    f.host.updateTask(id, [&path](SyncTask& t) { t.contentHash = UploadEngine::sha256OfFile(path); });

    QElapsedTimer clock;
    clock.start();
    qint64 chunkStart = -1;
    qint64 chunkEnd = -1;
    f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
        const SyncTask* t = h.task(taskId);
        if (chunkStart < 0 && t->status == SyncTaskStatus::uploading)
            chunkStart = clock.nsecsElapsed();
        if (chunkEnd < 0 && t->status == SyncTaskStatus::verifying)
            chunkEnd = clock.nsecsElapsed();
    };

    std::vector<double> lateness;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, tick.nsecsElapsed() / 1e6 - 10.0));
        tick.restart();
    });
    probe.start(10);
    f.runEngine(600000);
    probe.stop();
    const double peak = peakResidentMiB();

    const SyncTask* task = f.host.task(id);
    if (task->status != SyncTaskStatus::success || chunkStart < 0 || chunkEnd < 0) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(task->error.value_or(QString())));
        return 1;
    }
    const double ours = double(kFileSize) / ((chunkEnd - chunkStart) / 1e9) / 1e6;

    QElapsedTimer curlTimer;
    curlTimer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-k"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("-T"), path, f.server.baseUrl() + QStringLiteral("/bench/sink")});
    curl.waitForFinished(-1);
    const double ref = double(kFileSize) / (curlTimer.nsecsElapsed() / 1e9) / 1e6;

    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness[size_t(double(lateness.size() - 1) * 0.99)];
    std::printf("upload_1gib_chunk_phase ours=%.1f ref=%.1f ratio=%.3f unit=MB/s\n", ours, ref, ours / ref);
    std::printf("upload_1gib_peak_rss ours=%.1f ref=200.0 ratio=%.3f unit=MiB\n", peak, 200.0 / peak);
    std::printf("upload_1gib_gui_lag_p99 ours=%.2f ref=50.00 ratio=%.2f unit=ms\n", p99, 50.0 / std::max(p99, 0.01));
    return 0;
}
