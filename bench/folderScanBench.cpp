// Scanning a folder of 100 000 files (10 000 videos, each with a cover beside it, and 80 000
// other files in 500 directories) against 500 stored tasks and 2 000 ledger records: the whole
// scan, from the call to the last task queued, beside `find DIR -type f | sort` on the same
// tree; and the longest time the GUI thread is held during the scan, which is the step that
// applies the walk to the model: the GUI thread's own CPU time between two ticks of a 1 ms timer
// (what our code spent; on a loaded machine the wall-clock gap adds the time the scheduler
// gave other processes, reported beside it). Median of several runs, with min and max; the page
// cache is warm for both.
#include "app/appModel.h"
#include "app/credentials.h"
#include "app/uploadLedger.h"
#include "model/localStore.h"
#include "platform/defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmer;

namespace {

constexpr int kTopDirs = 20;
constexpr int kSubDirs = 25;
constexpr int kVideosPerDir = 20;
constexpr int kOthersPerDir = 160;
constexpr int kTasks = 500;
constexpr int kRecords = 2000;
constexpr int kRuns = 5;

class NoCredentials : public Credentials {
public:
    QCoro::Task<std::optional<QString>> read(QString, std::chrono::milliseconds) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

void touch(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1)
        std::exit(1);
    ::close(fd);
}

// The tree; returns the videos it made.
QStringList makeTree(const QString& root)
{
    QStringList videos;
    for (int t = 0; t < kTopDirs; ++t) {
        for (int s = 0; s < kSubDirs; ++s) {
            const QString dir = QStringLiteral("%1/show%2/season%3").arg(root).arg(t).arg(s);
            QDir().mkpath(dir);
            for (int v = 0; v < kVideosPerDir; ++v) {
                const QString video = QStringLiteral("%1/ep%2.mp4").arg(dir).arg(v);
                touch(video);
                touch(QStringLiteral("%1/ep%2.jpg").arg(dir).arg(v));
                videos.append(video);
            }
            for (int o = 0; o < kOthersPerDir; ++o)
                touch(QStringLiteral("%1/note%2.txt").arg(dir).arg(o));
        }
    }
    return videos;
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QCoro::Task<> runScan(AppModel* model, SyncFolder folder, bool* done)
{
    co_await model->scanFolder(folder);
    *done = true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("media"));
    const QStringList videos = makeTree(root);

    // Stored state: a folder, 500 tasks and 2 000 ledger records of its first videos.
    const QString defaultsPath = scratch.filePath(QStringLiteral("config/quillmer/defaults.json"));
    SyncFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("media");
    folder.pathDisplay = root;
    QList<SyncTask> tasks;
    QList<LocalUploadRecord> records;
    for (int i = 0; i < kTasks + kRecords; ++i) {
        const QString& path = videos[i];
        const std::optional<double> mtime = double(QFileInfo(path).lastModified().toSecsSinceEpoch());
        if (i < kTasks) {
            SyncTask t;
            t.id = QUuid::createUuid();
            t.folderId = folder.id;
            t.localPath = path;
            t.fileName = QFileInfo(path).fileName();
            t.sizeBytes = 1;
            t.status = SyncTaskStatus::success;
            t.updatedAt = QDateTime::currentDateTimeUtc();
            tasks.append(t);
        } else {
            LocalUploadRecord r;
            r.id = UploadLedger::ledgerId(folder.id, path, 1, mtime);
            r.contentHash = QStringLiteral("hash");
            r.localPath = path;
            r.fileName = QFileInfo(path).fileName();
            r.sizeBytes = 1;
            r.mtime = mtime;
            r.status = QStringLiteral("success");
            r.uploadedAt = QDateTime::currentDateTimeUtc();
            r.folderId = folder.id;
            records.append(r);
        }
    }

    std::vector<double> ours, reference, blocks, wallBlocks;
    qsizetype queuedTasks = 0;
    for (int run = 0; run < kRuns + 1; ++run) {
        {
            Defaults defaults(defaultsPath);
            LocalStore store(defaults);
            store.saveFolders({folder});
            store.saveTasks(tasks);
            store.saveUploadRecords(records);
        }
        Defaults defaults(defaultsPath);
        NoCredentials credentials;
        AppEnvironment env;
        env.defaults = &defaults;
        env.roots = StorageRoots{scratch.filePath(QStringLiteral("data")), scratch.filePath(QStringLiteral("config"))};
        env.credentials = &credentials;
        auto model = std::make_unique<AppModel>(env);

        // The probe: the longest gap between two ticks of a 1 ms timer while the scan runs.
        QElapsedTimer sinceTick;
        double cpuAtTick = 0;
        double longest = 0;
        double longestWall = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double cpu = threadCpuMs();
            longest = std::max(longest, cpu - cpuAtTick);
            longestWall = std::max(longestWall, sinceTick.nsecsElapsed() / 1e6);
            cpuAtTick = cpu;
            sinceTick.restart();
        });
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        probe.start(1);
        runScan(model.get(), model->folders().first(), &done);
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        // The last stretch, from the last tick to the end of the scan.
        longest = std::max(longest, threadCpuMs() - cpuAtTick);
        longestWall = std::max(longestWall, sinceTick.nsecsElapsed() / 1e6);
        probe.stop();
        queuedTasks = model->tasks().size();
        model.reset();

        QElapsedTimer findClock;
        findClock.start();
        QProcess find;
        find.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("find \"$0\" -type f | sort >/dev/null"), root});
        find.waitForFinished(-1);
        const double findElapsed = findClock.nsecsElapsed() / 1e6;
        if (run == 0)
            continue; // warms the page cache and the collator
        ours.push_back(elapsed);
        reference.push_back(findElapsed);
        blocks.push_back(longest);
        wallBlocks.push_back(longestWall);
    }

    const Stats o = stats(ours), r = stats(reference), b = stats(blocks), w = stats(wallBlocks);
    std::printf("folder_scan_100k_files ours=%.1f ref=%.1f ratio=%.3f unit=ms "
                "(ours min %.1f max %.1f; find|sort min %.1f max %.1f; %lld tasks after the scan)\n",
                o.median, r.median, r.median / o.median, o.min, o.max, r.min, r.max, (long long)queuedTasks);
    std::printf("folder_scan_gui_block ours=%.1f ref=50.0 ratio=%.3f unit=ms (GUI thread CPU time; min %.1f max "
                "%.1f; wall-clock gap median %.1f min %.1f max %.1f)\n",
                b.median, 50.0 / b.median, b.min, b.max, w.median, w.min, w.max);
    return 0;
}
