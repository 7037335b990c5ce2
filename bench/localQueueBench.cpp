// Queueing from the file browser, and trashing a selection, on a real tree. Queues a folder of
// 5,000 small videos in 50 sub-folders ("上传此文件夹内视频", then the same folder with
// "强制重传此文件夹" while the ledger knows every video and the newest have finished tasks) and trashes 1,000 selected files with
// their tasks and ledger records. Prints, each as the median of five runs with min and max:
// the GUI thread's longest block (the most late tick of the 10 ms event-loop lateness probe)
// against the 50 ms budget, and the whole time from the click to the status line against the
// reference tool on the same tree (`find DIR -type f | sort` for queueing, `find … -exec mv` into
// one directory for the Trash). The load average is printed before and after.
#include "app/appFixture.h"
#include "app/uploadLedger.h"
#include "benchFigures.h"
#include "support/timerLateness.h"
#include "ui/files/fileActions.h"
#include "ui/files/fileBrowserState.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr int kRuns = 5;
constexpr int kFolders = 50;
constexpr int kVideosPerFolder = 100;
constexpr int kTrashed = 1000;

struct Figures {
    std::vector<double> blockMs;
    std::vector<double> totalMs;
    std::vector<double> refMs;
};

using bench::loadAverage;
using bench::median;

double shellMs(const QString& command)
{
    QElapsedTimer t;
    t.start();
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    sh.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

void print(const char* name, const Figures& f, const char* refName)
{
    const auto [bMin, bMax] = std::minmax_element(f.blockMs.begin(), f.blockMs.end());
    const double block = median(f.blockMs);
    std::printf("%s_gui_block_max ours=%.1f ref=50.0 ratio=%.2f unit=ms (median of %d runs; min %.1f max %.1f; "
                "ref: the budget)\n",
                name, block, 50.0 / std::max(block, 0.01), kRuns, *bMin, *bMax);
    const auto [tMin, tMax] = std::minmax_element(f.totalMs.begin(), f.totalMs.end());
    const auto [rMin, rMax] = std::minmax_element(f.refMs.begin(), f.refMs.end());
    const double total = median(f.totalMs);
    const double ref = median(f.refMs);
    std::printf("%s_time ours=%.1f ref=%.1f ratio=%.2f unit=ms (median of %d runs; ours min %.1f max %.1f; ref %s min "
                "%.1f max %.1f)\n",
                name, total, ref, ref / std::max(total, 0.01), kRuns, *tMin, *tMax, refName, *rMin, *rMax);
}

// Clicks the action and runs the event loop until the status line answers; the probe watches
// the GUI thread meanwhile.
void measure(const char* name, FileBrowserState& state, const std::function<void()>& click, Figures& figures)
{
    state.flash(QString());
    TimerLateness probe;
    QElapsedTimer t;
    t.start();
    click();
    if (!runLoopUntil([&] { return !state.status().message().value_or(QString()).isEmpty(); }, 600000)) {
        std::fprintf(stderr, "no answer on the status line\n");
        std::exit(1);
    }
    figures.totalMs.push_back(t.nsecsElapsed() / 1e6);
    probe.stop();
    const std::vector<double>& late = probe.lateness();
    figures.blockMs.push_back(late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
    std::printf("%s_gui_block run=%zu ours=%.1f unit=ms; time %.1f ms\n", name, figures.blockMs.size(),
                figures.blockMs.back(), figures.totalMs.back());
}

LocalFileEntry directoryEntry(const QString& path)
{
    LocalFileEntry entry;
    entry.path = path;
    entry.name = path.section(u'/', -1);
    entry.isDirectory = true;
    entry.kind = LocalFileEntry::Kind::folder;
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppFixture f;
    // The Trash on the tree's own file system.
    const QString home = f.dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));

    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    const QString tree = folder.pathDisplay + QStringLiteral("/show");
    QList<LocalUploadRecord> records;
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = QStringLiteral("Videos/show/season%1/").arg(d);
        f.writeFile(dir + QStringLiteral("cover.jpg"), 256);
        for (int v = 0; v < kVideosPerFolder; ++v) {
            const QString path = f.writeFile(dir + QStringLiteral("episode%1.mp4").arg(v), 512, v);
            LocalUploadRecord r;
            r.folderId = folder.id;
            r.localPath = path;
            r.fileName = QFileInfo(path).fileName();
            r.sizeBytes = 512;
            r.id = UploadLedger::ledgerId(folder.id, path, 512, std::nullopt);
            r.status = QStringLiteral("success");
            records.append(r);
        }
    }
    std::printf("# load before: %s\n", qPrintable(loadAverage()));

    Figures plain;
    Figures forced;
    Figures trash;
    const QString find = QStringLiteral("find '%1' -type f | sort > /dev/null").arg(tree);
    for (int run = 0; run < kRuns; ++run) {
        // Plain: a client that has queued nothing yet.
        {
            AppModel& model = f.makeModel({}, {});
            FileBrowserState state(model, folder.id);
            FileActions actions(state, {});
            measure("queue_folder_5000_plain", state, [&] { actions.enqueueFolder(directoryEntry(tree)); }, plain);
            plain.refMs.push_back(shellMs(find));
        }
        // Forced: the ledger knows every video, and the newest 500 (what the store keeps) have
        // finished tasks.
        {
            QList<SyncTask> done;
            for (const LocalUploadRecord& r : records) {
                SyncTask t;
                t.id = QUuid::createUuid();
                t.folderId = folder.id;
                t.localPath = r.localPath;
                t.fileName = r.fileName;
                t.sizeBytes = r.sizeBytes;
                t.status = SyncTaskStatus::success;
                done.prepend(t);
            }
            AppModel& model = f.makeModel(done, records);
            FileBrowserState state(model, folder.id);
            FileActions actions(state, {});
            measure("queue_folder_5000_forced", state, [&] { actions.forceFolder(directoryEntry(tree)); }, forced);
            forced.refMs.push_back(shellMs(find));
        }
        // Trash: 1,000 selected files, each with a task and a record.
        {
            QStringList paths;
            QList<SyncTask> tasks;
            QList<LocalUploadRecord> trashRecords;
            for (int i = 0; i < kTrashed; ++i) {
                const QString path = f.writeFile(QStringLiteral("Videos/bin/clip%1.mp4").arg(i), 512, i);
                paths.append(path);
                SyncTask t;
                t.id = QUuid::createUuid();
                t.folderId = folder.id;
                t.localPath = path;
                t.fileName = QFileInfo(path).fileName();
                t.status = SyncTaskStatus::success;
                tasks.append(t);
                LocalUploadRecord r = records[i];
                r.localPath = path;
                r.id = UploadLedger::ledgerId(folder.id, path, 512, std::nullopt);
                trashRecords.append(r);
            }
            AppModel& model = f.makeModel(tasks, trashRecords);
            FileBrowserState state(model, folder.id);
            FileActions actions(state, {});
            for (const QString& path : paths)
                state.click(path, Qt::ControlModifier, paths);
            measure("trash_1000_selected", state, [&] { actions.commitTrash(); }, trash);
            // The reference moves the same number of files into one directory.
            for (int i = 0; i < kTrashed; ++i)
                f.writeFile(QStringLiteral("Videos/bin/clip%1.mp4").arg(i), 512, i);
            const QString moved = f.dir.filePath(QStringLiteral("moved%1").arg(run));
            QDir().mkpath(moved);
            trash.refMs.push_back(shellMs(QStringLiteral("find '%1/bin' -type f -exec mv -t '%2' {} +")
                                              .arg(folder.pathDisplay, moved)));
        }
    }
    print("queue_folder_5000_plain", plain, "find | sort");
    print("queue_folder_5000_forced", forced, "find | sort");
    print("trash_1000_selected", trash, "find -exec mv");
    std::printf("# load after: %s\n", qPrintable(loadAverage()));
    return 0;
}
