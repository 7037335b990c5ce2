// Memory over a long run: VIDEOS small videos (64–512 KiB, every other one with a cover beside
// it) in one sync folder, scanned and uploaded by the model against the simulator with no
// window, as a client left running for days uploads episode after episode (the simulator runs in
// the same process and forgets the requests, covers and milestones it records as they come). Prints the process's
// resident memory after the scan and after every STEP finished uploads, then the memory after
// all of them against the memory after the first 1,000 (the bar: within 1.2 times), with the
// load average before and after (other work on the machine shares its caches and cores).
//
//   bench_upload_soak [VIDEOS] [STEP]        (default 5000 and 500)
#include "app/appFixture.h"
#include "benchFigures.h"
#include "upload/parallelUploadEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <utility>

using namespace quillmer;
using namespace quillmer::test;

namespace {

// Resident memory of this process in MiB (VmRSS).
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The text the tasks' logs hold, in MiB (UTF-16), and their entries.
std::pair<double, qsizetype> taskLogText(const AppModel& model)
{
    qsizetype chars = 0;
    qsizetype entries = 0;
    for (const SyncTask& task : model.tasks()) {
        entries += task.logs.size();
        for (const TaskLogEntry& e : task.logs)
            chars += e.message.size() + e.code.size() + e.params.value_or(QString()).size()
                + e.curl.value_or(QString()).size() + e.stage.value_or(QString()).size();
    }
    return {chars * 2.0 / (1 << 20), entries};
}

int finishedUploads(const AppModel& model)
{
    int n = 0;
    for (const SyncTask& task : model.tasks()) {
        if (task.status == SyncTaskStatus::success)
            ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    const int videos = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int step = argc > 2 ? std::atoi(argv[2]) : 500;
    std::printf("# upload_soak: %d videos of 64-512 KiB, every other one with a cover; load before: %s\n", videos,
                qPrintable(bench::loadAverage()));

    AppFixture f;
    // The simulator records every request with its body, every cover and every milestone for
    // tests to look at; here that record would be most of the process's memory, so it is dropped
    // as it grows.
    QTimer forget;
    QObject::connect(&forget, &QTimer::timeout, [&f] {
        f.server.clearRequests();
        f.plane->forgetRecorded();
    });
    forget.start(500);
    f.storeSignedInState();
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    for (int i = 0; i < videos; ++i) {
        const QString base = QStringLiteral("Videos/ep%1").arg(i, 5, 10, QChar(u'0'));
        f.writeFile(base + QStringLiteral(".mp4"), (64 + (i * 37) % 449) * 1024, i + 1);
        if (i % 2 == 0)
            f.writeFile(base + QStringLiteral(".jpg"), 20 * 1024, -i - 1);
    }
    const double beforeModel = residentMiB();
    AppModel& model = f.makeModel();
    model.scanFolder(model.folders().first());
    if (!waitUntil([&] { return int(model.tasks().size()) >= videos; }, 600000)) {
        std::fprintf(stderr, "the scan queued %d of %d videos\n", int(model.tasks().size()), videos);
        return 1;
    }
    std::printf("upload_soak_rss stage=scanned uploads=0 rss=%.1f unit=MiB (before the model: %.1f)\n", residentMiB(),
                beforeModel);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    double after1000 = 0;
    double last = 0;
    int done = 0;
    for (int mark = step; mark <= videos; mark += step) {
        if (!waitUntil([&] { return (done = finishedUploads(model)) >= mark; }, 3'600'000)) {
            std::fprintf(stderr, "only %d uploads finished\n", done);
            return 1;
        }
        // Read once the settings writer has ended its write (it gives its encoding's pages back
        // after each), so the figure is the client's memory rather than a write's buffers.
        f.defaults().waitForWrites();
        last = residentMiB();
        if (mark == 1000 || (after1000 == 0 && mark > 1000))
            after1000 = last;
        const auto [logMiB, logEntries] = taskLogText(model);
        std::printf("upload_soak_rss uploads=%d rss=%.1f unit=MiB (task logs: %lld entries, %.1f MiB of text; ledger "
                    "%lld records; %.0f s; load %s)\n",
                    mark, last, qint64(logEntries), logMiB, qint64(model.uploadRecords().size()),
                    clock.elapsed() / 1000.0, qPrintable(bench::loadAverage()));
        std::fflush(stdout);
    }
    if (after1000 > 0)
        std::printf("upload_soak_rss_ratio ours=%.2f ref=1.20 unit=x (rss after %d uploads %.1f MiB over after 1000 "
                    "%.1f MiB)\n",
                    last / after1000, videos, last, after1000);
    std::printf("# upload_soak: load after: %s\n", qPrintable(bench::loadAverage()));
    f.endModel();
    return 0;
}
