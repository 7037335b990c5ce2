// Start-up of the client: from spawning the process to the main window's first paint, and the
// resident memory once idle after start, with a full store (500 tasks, 2,000 ledger records,
// 20 folders) beside the same start with nothing stored. Each start is a fresh process on Qt's
// offscreen platform (this program again, in child mode) with the client's own windows and
// model; the median of several runs is reported with min and max.
#include "app/appModel.h"
#include "app/credentials.h"
#include "model/localStore.h"
#include "platform/defaults.h"
#include "shell/mainWindow.h"
#include "shell/shellApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace quillmer;

namespace {

// An odd count, so the median is a real middle sample: sorted index 7 / 2 = 3 has three values on
// either side. Each round starts two processes, so with the warm-up start there are 15 in all.
constexpr int runs = 7;

// CLOCK_MONOTONIC is common to all processes of one boot, which lets the child subtract a reading
// its parent took. 12 s and 345,678,901 ns give 12,345,678.
qint64 monotonicMicros()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Takes the number from the kernel's VmRSS line, which is in kB: "VmRSS:  81920 kB" gives 81920.
// Returns -1 when the file can't be opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// No keyring: nothing is stored, so the client starts signed out.
class NoCredentials : public Credentials {
public:
    QCoro::Task<std::optional<QString>> read(QString, std::chrono::milliseconds) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// Writes through the same file path below `dir` that child() opens; the two must stay equal, or
// the full start would find nothing stored.
void fillStore(const QString& dir)
{
    Defaults defaults(dir + QStringLiteral("/config/quillmer/defaults.json"));
    LocalStore store(defaults, std::chrono::milliseconds(0));
    QList<SyncFolder> folders;
    for (int f = 0; f < 20; ++f) {
        SyncFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("剧集 %1").arg(f);
        folder.pathDisplay = QStringLiteral("/home/demo/视频/剧集 %1").arg(f);
        folders << folder;
    }
    store.saveFolders(folders);
    QList<SyncTask> tasks;
    for (int t = 0; t < 500; ++t) {
        SyncTask task;
        task.id = QUuid::createUuid();
        // The remainder spreads the tasks evenly, 25 to each of the 20 folders; the records below
        // get 100 per folder the same way.
        task.folderId = folders[t % 20].id;
        task.fileName = QStringLiteral("第%1集.mp4").arg(t);
        task.localPath = folders[t % 20].pathDisplay + u'/' + task.fileName;
        task.sizeBytes = 700'000'000 + t;
        // Every third task counts as done: 167 successes and 333 waiting.
        task.status = t % 3 == 0 ? SyncTaskStatus::success : SyncTaskStatus::waiting;
        task.contentHash = QString(64, u'a');
        task.updatedAt = QDateTime::currentDateTimeUtc();
        // Twenty entries per task make 10,000 log entries in the store.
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
    store.saveTasks(tasks);
    QList<LocalUploadRecord> records;
    for (int r = 0; r < 2000; ++r) {
        LocalUploadRecord record;
        record.id = QStringLiteral("rec-%1").arg(r);
        record.contentHash = QString(64, u'b');
        record.fileName = QStringLiteral("第%1集.mp4").arg(r);
        record.localPath = QStringLiteral("/home/demo/视频/") + record.fileName;
        record.sizeBytes = 500'000'000 + r;
        record.mtime = 1.7e9 + r;
        record.status = QStringLiteral("success");
        record.uploadedAt = QDateTime::currentDateTimeUtc();
        record.folderId = folders[r % 20].id;
        records << record;
    }
    store.saveUploadRecords(records);
    // Other processes read this store, so it has to be written out before the first child is
    // spawned.
    store.flush();
}

// Child mode: start the client over `dir`, report the first paint and the idle memory, quit.
int child(int argc, char** argv, const QString& dir, qint64 spawnedAt)
{
    QApplication app(argc, argv);
    Defaults defaults(dir + QStringLiteral("/config/quillmer/defaults.json"));
    NoCredentials credentials;
    AppEnvironment env;
    env.defaults = &defaults;
    env.roots = StorageRoots{dir + QStringLiteral("/data"), dir + QStringLiteral("/config")};
    env.credentials = &credentials;
    UpdateEnvironment update = UpdateEnvironment::fromBuild();
    // Points the update site at the loopback address, so that a run doesn't depend on an outside
    // server.
    update.siteRoot = QUrl(QStringLiteral("https://127.0.0.1:9"));
    env.update = update;
    ShellApp shell(env);
    // The shell's own quit does nothing here; the timer below ends the process once the figures
    // are printed.
    shell.setQuit([] {});

    // Keeps the time of the first paint event only, with 0 meaning none yet. The filter sees the
    // event before the window handles it, so the time marks the start of painting; returning false
    // lets the window paint as usual.
    struct PaintWatch : QObject {
        qint64 at = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && at == 0)
                at = monotonicMicros();
            return false;
        }
    } watch;
    // Has to come before the window is shown, or the first paint could be missed.
    shell.mainWindow().installEventFilter(&watch);
    shell.showMainWindow();
    // The delay gives start-up work time to settle before the memory is read. Without any paint by
    // then, -1 is printed as the time.
    QTimer::singleShot(1500, &app, [&] {
        std::printf("first_paint_us=%lld rss_kib=%lld\n", watch.at ? watch.at - spawnedAt : -1LL, residentKiB());
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

struct Sample {
    double firstPaintMs;
    double rssMiB;
};

// Runs one child to its end and parses the line it prints. A child that doesn't start, exceeds 60
// s or exits with an error ends the whole benchmark, so no median is taken over fewer samples.
Sample startOnce(const QString& self, const QString& dir)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Read before the spawn, so that creating the process and loading its libraries count towards
    // the first paint.
    const qint64 spawnedAt = monotonicMicros();
    process.start(self, {QStringLiteral("--child"), dir, QString::number(spawnedAt)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "start-up run failed: %s\n", process.readAllStandardError().constData());
        std::exit(1);
    }
    const QByteArray out = process.readAllStandardOutput();
    // The offsets 15 and 8 are the lengths of the two labels, which must match the child's printf.
    // "first_paint_us=212000 rss_kib=81920" becomes 212.0 ms and 80.0 MiB.
    const qint64 paint = out.mid(out.indexOf("first_paint_us=") + 15).split(' ').value(0).toLongLong();
    const qint64 rss = out.mid(out.indexOf("rss_kib=") + 8).trimmed().toLongLong();
    return {paint / 1000.0, rss / 1024.0};
}

struct Stats {
    double median, min, max;
};

// Sorts its own copy, leaving the caller's order alone. The list must not be empty; with an even
// count the upper of the two middle values is taken.
Stats stats(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.first(), values.last()};
}

} // namespace

int main(int argc, char** argv)
{
    // Decided before any application object exists, since a process may have only one and the
    // child needs a QApplication.
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());

    QCoreApplication app(argc, argv);
    QTemporaryDir empty;
    QTemporaryDir full;
    fillStore(full.path());
    const QString self = QCoreApplication::applicationFilePath();
    QList<double> paintFull, paintEmpty, rssFull, rssEmpty;
    startOnce(self, full.path()); // warms the file cache
    for (int i = 0; i < runs; ++i) {
        // Full and empty starts alternate, so a drift in the machine's load falls on both series
        // alike.
        const Sample f = startOnce(self, full.path());
        const Sample e = startOnce(self, empty.path());
        paintFull << f.firstPaintMs;
        paintEmpty << e.firstPaintMs;
        rssFull << f.rssMiB;
        rssEmpty << e.rssMiB;
    }
    const Stats pf = stats(paintFull), pe = stats(paintEmpty), rf = stats(rssFull), re = stats(rssEmpty);
    // The ratio is empty over full: medians of 200 ms empty and 250 ms full give 0.800, and a
    // value below 1 means the stored data slows the start. The target is only printed; missing it
    // doesn't change the exit code.
    std::printf("startup_first_paint_500_tasks ours=%.0f ref=%.0f ratio=%.3f unit=ms "
                "min=%.0f max=%.0f ref_min=%.0f ref_max=%.0f target=300\n",
                pf.median, pe.median, pe.median / pf.median, pf.min, pf.max, pe.min, pe.max);
    std::printf("startup_idle_rss_500_tasks ours=%.1f ref=%.1f ratio=%.3f unit=MiB "
                "min=%.1f max=%.1f target=80\n",
                rf.median, re.median, re.median / rf.median, rf.min, rf.max);
    return 0;
}
