// The window while the settings file is slow to write: 200 small videos uploaded in a row by the
// model against the simulator, with every write of the settings file taking 200 ms longer (as
// an fsync on a busy or failing disk does). Each success writes the ledger two or three times
// and the task list goes out every 250 ms, so a setter that waited for the disk would hold the
// GUI thread 200 ms each time. Prints the longest block of the GUI thread (the lateness of a
// 10 ms timer) from the scan until the last upload has finished, per run and as the median of
// the runs with min and max, with the load average.
//
//   bench_uploads_slow_writer [RUNS] [VIDEOS] [SLOWNESS_MS]     (default 3, 200 and 200)
#include "app/appFixture.h"
#include "benchFigures.h"
#include "platform/privateFile.h"
#include "support/timerLateness.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

struct Run {
    double longestBlock = 0;
    int writes = 0;
};

Run runOnce(int videos, std::chrono::milliseconds slowness)
{
    AppFixture f;
    f.storeSignedInState();
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    for (int i = 0; i < videos; ++i)
        f.writeFile(QStringLiteral("Videos/ep%1.mp4").arg(i, 4, 10, QChar(u'0')), 64 * 1024, i + 1);
    auto writes = std::make_shared<std::atomic_int>(0);
    f.defaultsWriter = [slowness, writes](const QString& path, const QByteArray& bytes, QString* error) {
        ++*writes;
        std::this_thread::sleep_for(slowness);
        return PrivateFile::write(path, bytes, error);
    };
    AppModel& model = f.makeModel();
    Run run;
    TimerLateness probe;
    model.scanFolder(model.folders().first());
    const bool done = runLoopUntil(
        [&] {
            int finished = 0;
            for (const SyncTask& task : model.tasks())
                finished += task.status == SyncTaskStatus::success ? 1 : 0;
            return finished >= videos;
        },
        1'800'000);
    probe.stop();
    if (!done) {
        std::fprintf(stderr, "the uploads did not finish\n");
        std::exit(1);
    }
    const std::vector<double>& late = probe.lateness();
    run.longestBlock = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
    run.writes = writes->load();
    f.endModel();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int videos = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::chrono::milliseconds slowness(argc > 3 ? std::atoi(argv[3]) : 200);
    std::printf("# uploads_slow_writer: %d uploads of 64 KiB, each settings write %lld ms slower; load before: %s\n",
                videos, qint64(slowness.count()), qPrintable(bench::loadAverage()));
    std::vector<double> blocks;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce(videos, slowness);
        blocks.push_back(run.longestBlock);
        std::printf("uploads_slow_writer_gui_block run=%d ours=%.1f unit=ms (settings writes %d)\n", i + 1,
                    run.longestBlock, run.writes);
        std::fflush(stdout);
    }
    std::printf("uploads_slow_writer_gui_block ours=%.1f ref=50 unit=ms (median of %d runs; min %.1f max %.1f)\n",
                bench::median(blocks), runs, *std::min_element(blocks.begin(), blocks.end()),
                *std::max_element(blocks.begin(), blocks.end()));
    std::printf("# uploads_slow_writer: load after: %s\n", qPrintable(bench::loadAverage()));
    return 0;
}
