// How far the task list on disk lags the one in memory, measured the hard way: a child process
// (this program again) keeps changing one of 500 tasks every 5 ms and saving the list as the
// model does, and is killed with SIGKILL at a random moment; the age of the stored list is the
// kill time less the newest change the file holds. Ours is the store as built (the list handed to
// the writer thread after the delay); the reference saves the same way and waits for the file
// after every change. One write of the list (encode, write, sync, rename) is timed on its own.
// Each figure is the median of several rounds with min and max; the load is printed.
#include "model/localStore.h"
#include "platform/defaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quillmer;

namespace {

constexpr int rounds = 20;
constexpr int writeRuns = 15;
constexpr std::chrono::milliseconds changeInterval{5};

QString defaultsPath(const QString& dir)
{
    return dir + QStringLiteral("/defaults.json");
}

// 500 tasks with 20 log lines each and 2,000 ledger records beside them, as a busy client keeps.
QList<SyncTask> fill(LocalStore& store)
{
    QList<SyncTask> tasks;
    for (int t = 0; t < LocalStore::maxTasks; ++t) {
        SyncTask task;
        task.id = QUuid::createUuid();
        task.folderId = QUuid::createUuid();
        task.fileName = QStringLiteral("第%1集.mp4").arg(t);
        task.localPath = QStringLiteral("/home/demo/视频/") + task.fileName;
        task.sizeBytes = 700'000'000 + t;
        task.status = SyncTaskStatus::uploading;
        task.contentHash = QString(64, u'a');
        task.updatedAt = QDateTime::currentDateTimeUtc();
        for (int l = 0; l < 20; ++l) {
            TaskLogEntry entry;
            entry.id = QUuid::createUuid();
            entry.ts = QDateTime::currentDateTimeUtc();
            entry.stage = QStringLiteral("upload");
            entry.code = QStringLiteral("chunk_ok");
            entry.message = QStringLiteral("分片 %1 已确认").arg(l);
            task.logs << entry;
        }
        tasks << task;
    }
    QList<LocalUploadRecord> records;
    for (int r = 0; r < LocalStore::maxUploadRecords; ++r) {
        LocalUploadRecord record;
        record.id = QStringLiteral("rec-%1").arg(r);
        record.contentHash = QString(64, u'b');
        record.fileName = QStringLiteral("第%1集.mp4").arg(r);
        record.localPath = QStringLiteral("/home/demo/视频/") + record.fileName;
        record.sizeBytes = 500'000'000 + r;
        record.status = QStringLiteral("success");
        record.uploadedAt = QDateTime::currentDateTimeUtc();
        records << record;
    }
    store.saveUploadRecords(records);
    store.saveTasks(tasks);
    store.flush();
    return tasks;
}

// Child mode: change and save until killed. `waitEachSave`: the reference, which waits for the file.
int child(int argc, char** argv, const QString& dir, bool waitEachSave)
{
    QCoreApplication app(argc, argv);
    Defaults defaults(defaultsPath(dir));
    LocalStore store(defaults);
    QList<SyncTask> tasks = fill(store);
    std::printf("ready\n");
    std::fflush(stdout);
    int next = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        SyncTask& task = tasks[next++ % tasks.size()];
        task.receivedBytes += 1 << 20;
        task.updatedAt = QDateTime::currentDateTimeUtc();
        store.saveTasks(tasks);
        if (waitEachSave)
            store.flush();
    });
    tick.start(changeInterval);
    return app.exec();
}

// One round: the age in milliseconds of the stored list when the child was killed.
double killOnce(const QString& self, bool waitEachSave)
{
    QTemporaryDir dir;
    QProcess process;
    process.start(self, {QStringLiteral("--child"), dir.path(), waitEachSave ? QStringLiteral("sync") : QString()});
    if (!process.waitForReadyRead(60'000) || !process.readAllStandardOutput().startsWith("ready")) {
        std::fprintf(stderr, "child did not start: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    QThread::msleep(600 + QRandomGenerator::global()->bounded(1000));
    const QDateTime killedAt = QDateTime::currentDateTimeUtc();
    process.kill();
    process.waitForFinished(10'000);
    Defaults stored(defaultsPath(dir.path()));
    QDateTime newest;
    for (const SyncTask& task : LocalStore(stored, std::chrono::hours(1)).loadTasks())
        newest = std::max(newest, task.updatedAt);
    return double(newest.msecsTo(killedAt));
}

// The time of one write of the full list, from the hand-over to the file holding it.
double writeOnce(LocalStore& store, QList<SyncTask>& tasks, int run)
{
    tasks[run % tasks.size()].updatedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    store.saveTasks(tasks);
    store.flush();
    return clock.nsecsElapsed() / 1e6;
}

struct Stats {
    double median, min, max;
};

Stats stats(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.first(), values.last()};
}

void printLoad(const char* when)
{
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("# load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]), argc >= 4 && qstrcmp(argv[3], "sync") == 0);

    QCoreApplication app(argc, argv);
    printLoad("before");
    const QString self = QCoreApplication::applicationFilePath();

    QList<double> writes;
    {
        QTemporaryDir dir;
        Defaults defaults(defaultsPath(dir.path()));
        LocalStore store(defaults);
        QList<SyncTask> tasks = fill(store);
        for (int run = 0; run < writeRuns; ++run)
            writes << writeOnce(store, tasks, run);
    }
    QList<double> ours, reference;
    for (int i = 0; i < rounds; ++i) {
        ours << killOnce(self, false);
        reference << killOnce(self, true);
    }
    const Stats write = stats(writes);
    const Stats o = stats(ours);
    const Stats r = stats(reference);
    const double delay = double(LocalStore::defaultTaskSaveDelay.count());
    const double bound = delay + write.max + changeInterval.count();
    const auto over = std::count_if(ours.begin(), ours.end(), [&](double age) { return age > bound; });
    std::printf("task_list_write_500 ours=%.1f (%.1f-%.1f) ref=- ratio=- unit=ms\n", write.median, write.min,
                write.max);
    std::printf("task_list_age_at_kill ours=%.1f (%.1f-%.1f) ref=%.1f (%.1f-%.1f) ratio=%.2f unit=ms\n", o.median,
                o.min, o.max, r.median, r.min, r.max, r.median / o.median);
    std::printf("# %lld of %d rounds older than delay + slowest write + one change interval (%.1f ms)\n", qint64(over),
                rounds, bound);
    printLoad("after");
    return 0;
}
