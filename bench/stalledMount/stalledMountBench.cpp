// A sync folder on a mount that stops answering: a FUSE file system of our own (stallfs, in
// tests/support) whose every call sleeps. The folder is added while the mount answers; then the
// mount stalls, and the folder is opened in the file browser (with the folder sidebar painting its
// row) and a file in it is revealed in the file manager. Prints the window's longest block (the
// lateness of a 10 ms timer on the GUI thread) from the stall until the listing has arrived, per
// run and as the median of the runs with min and max; beside it (ref) the same steps with the
// directory listed on the GUI thread, as the browser did before. Also prints the longest block of
// adding the folder while the mount is stalled, from the click until its scan has ended, and of
// the browser's actions on the stalled mount, each from the click until its answer: a row's 上传
// and 强制重传, "上传选中" over 1,000 selected files (the mount stalled for its first 3 s, then
// answering at once, so the run ends), a preview, a rename, a cover chosen from there, a share
// file imported from there on the sign-in screen; beside each action's block, the GUI thread's own
// CPU time between two ticks and how long, in the longest gap, it waited for a CPU (on a busy
// machine most of a gap). Needs root (or fusermount3) and /dev/fuse.
//
//   bench_stalled_mount [RUNS] [DELAY_MS]      (quillmer-stallfs is looked for beside it)
#include "../benchFigures.h"
#include "app/appFixture.h"
#include "support/awaitTask.h"
#include "support/stalledMount.h"
#include "support/timerLateness.h"
#include "ui/files/fileActions.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"
#include "ui/main/folderSidebar.h"
#include "ui/main/loginView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

using bench::loadAverage;
using bench::median;

struct Run {
    double stalledSteps = 0; // open and reveal, longest block
    double addWhileStalled = 0;
    bool listed = false;
    bool addedWhileStalled = false;
};

// One run: add (mount answering), stall, open in the browser with the sidebar, reveal a file.
Run runOnce(int delayMs, bool listOnGuiThread)
{
    AppFixture f;
    StalledMount mount(f.dir.filePath(QStringLiteral("stall")));
    if (!mount.unavailable().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(mount.unavailable()));
        std::exit(1);
    }
    if (listOnGuiThread) {
        FileBrowserState::setLister([](const SyncFolder& folder, const QString& relativePath,
                                       std::function<void(FileBrowserState::DirectoryAnswer)> done) {
            done(FileBrowserState::listNow(folder, relativePath));
        });
    }
    QStringList opened;
    FileManagerReveal::setFolderOpener([&](const QString& folder) { opened.append(folder); });

    AppModel& model = f.makeModel();
    const std::optional<QUuid> id = await(model.addFolder(mount.point(), std::nullopt, false, std::nullopt));
    if (!id) {
        std::fprintf(stderr, "the folder could not be added\n");
        std::exit(1);
    }
    QTest::qWait(200);

    Run run;
    mount.stall(delayMs);
    {
        TimerLateness probe;
        FolderSidebar sidebar(model);
        sidebar.resize(300, 600);
        sidebar.show();
        LocalFileBrowserView browser(model, *id);
        browser.resize(900, 600);
        browser.show();
        FileManagerReveal::reveal(mount.point() + QStringLiteral("/a.mp4"));
        run.listed = runLoopUntil(
            [&] { return !browser.state().listing() && !browser.state().rootEntries().isEmpty(); }, 600000);
        runLoopUntil([] { return false; }, 100);
        probe.stop();
        run.stalledSteps = maxOf(probe.lateness());
    }
    {
        // Adding a second time, now while the mount is stalled: from the click until the folder
        // is added and its scan has ended.
        TimerLateness probe;
        model.addFolder(mount.point(), std::nullopt, false, std::nullopt);
        run.addedWhileStalled = runLoopUntil(
            [&] {
                for (const SyncFolder& folder : model.folders()) {
                    if (folder.id != *id && (folder.lastScannedAt || folder.lastError))
                        return true;
                }
                return false;
            },
            600000);
        runLoopUntil([] { return false; }, 50);
        probe.stop();
        run.addWhileStalled = maxOf(probe.lateness());
    }
    f.endModel();
    FileManagerReveal::setFolderOpener(nullptr);
    FileBrowserState::setLister(nullptr);
    return run;
}

// One action's longest block: the timer's lateness; the GUI thread's own CPU time between two
// ticks, at most (what our code spent); and, in the gap of the longest lateness, how long the
// thread was ready to run but waited for a CPU the machine gave other processes.
struct ActionBlock {
    const char* name;
    double lateness;
    double cpu;
    double waitForCpu;
};

ActionBlock blockOf(const char* name, const TimerLateness& probe)
{
    const std::vector<double>& late = probe.lateness();
    if (late.empty())
        return {name, 0, 0, 0};
    const size_t longest = size_t(std::max_element(late.begin(), late.end()) - late.begin());
    return {name, late[longest], maxOf(probe.cpuBetweenTicks()), probe.runQueueWaitBetweenTicks()[longest]};
}

// The browser's actions on the stalled mount: the longest block of each, from the click until
// its answer, by name in the order run.
std::vector<ActionBlock> runActions(int delayMs)
{
    AppFixture f;
    StalledMount mount(f.dir.filePath(QStringLiteral("stall")), 1000);
    if (!mount.unavailable().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(mount.unavailable()));
        std::exit(1);
    }
    AppModel& model = f.makeModel();
    const std::optional<QUuid> id = await(model.addFolder(mount.point(), std::nullopt, false, std::nullopt));
    if (!id) {
        std::fprintf(stderr, "the folder could not be added\n");
        std::exit(1);
    }
    // The scan of the new folder ends before the mount stalls.
    runLoopUntil([&] { return model.folders().first().lastScannedAt || model.folders().first().lastError; }, 600000);
    FileBrowserState state(model, *id);
    state.reloadRoot();
    runLoopUntil([&] { return !state.listing() && !state.rootEntries().isEmpty(); }, 600000);
    FileActions actions(state, {});
    QWidget parent;
    QStringList viewed;
    MediaPreview::setViewerHandler([&](const QStringList& paths) { viewed = paths; });
    const auto video = [&](const QString& name) {
        LocalFileEntry e;
        e.name = name;
        e.path = mount.path(name);
        e.kind = LocalFileEntry::Kind::video;
        return e;
    };

    std::vector<ActionBlock> blocks;
    const auto measure = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& answered,
                             int stalledForMs) {
        mount.stall(delayMs);
        TimerLateness probe;
        act();
        if (stalledForMs > 0) {
            runLoopUntil(answered, stalledForMs);
            mount.stall(0);
        }
        if (!runLoopUntil(answered, 600000)) {
            std::fprintf(stderr, "%s: no answer\n", name);
            std::exit(1);
        }
        runLoopUntil([] { return false; }, 50);
        probe.stop();
        mount.stall(0);
        blocks.push_back(blockOf(name, probe));
    };
    const auto flashed = [&] { return state.status().message().has_value(); };
    const auto clearStatus = [&] { state.status().flash(QString()); };
    state.status().setSchedule([](std::chrono::milliseconds, std::function<void()>) {});

    // The scan queued the mount's videos already: 上传 answers "任务已存在", which takes the same
    // looks at the disk.
    const auto answered = [&] { return flashed() && !state.status().message()->isEmpty(); };
    clearStatus();
    measure(
        "row_enqueue", [&] { actions.enqueueVideo(video(QStringLiteral("a.mp4")), false); }, answered, 0);
    clearStatus();
    measure(
        "row_force", [&] { actions.forceVideo(video(QStringLiteral("a.mp4"))); }, answered, 0);
    state.clearSelection();
    for (int i = 0; i < 1000; ++i)
        state.click(mount.path(QStringLiteral("many/clip%1.mp4").arg(i, 4, 10, QChar(u'0'))), Qt::ControlModifier);
    clearStatus();
    measure(
        "upload_selected_1000", [&] { actions.enqueueSelected(false); }, answered, 3000);
    measure(
        "preview", [&] { MediaPreview::present(QStringList{mount.path(QStringLiteral("b.mp4"))}, &parent); },
        [&] { return !viewed.isEmpty(); }, 0);
    clearStatus();
    measure(
        "rename", [&] { actions.commitRename(video(QStringLiteral("b.mp4")), QStringLiteral("c.mp4")); }, answered, 0);
    const QUuid taskId = model.tasks().last().id;
    bool chosen = false;
    auto choose = [&]() -> QCoro::Task<> {
        co_await model.replaceCover(taskId, mount.path(QStringLiteral("cover.jpg")));
        chosen = true;
    };
    measure(
        "set_cover", [&] { choose(); }, [&] { return chosen; }, 0);
    // A file of the mount that is no share file: its refusal is the answer.
    LoginView login(model);
    login.setFileChooser([&](const ShareConfigIO::FileDialog&) {
        return std::optional<QString>(mount.path(QStringLiteral("cover.jpg")));
    });
    measure(
        "share_import", [&] { login.importShare(); }, [&] { return model.errorMessage().has_value(); }, 0);
    MediaPreview::setViewerHandler({});
    f.endModel();
    return blocks;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString stallfs = QCoreApplication::applicationDirPath() + QStringLiteral("/quillmer-stallfs");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 300;
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || !QFile::exists(stallfs)) {
        std::printf("# stalled_mount: skipped, no /dev/fuse or no quillmer-stallfs\n");
        return 0;
    }
    std::printf("# stalled_mount: every call of the mount sleeps %d ms; load before: %s\n", delayMs,
                qPrintable(loadAverage()));
    std::vector<double> ours;
    std::vector<double> ref;
    std::vector<double> add;
    for (int i = 0; i < runs; ++i) {
        const Run off = runOnce(delayMs, false);
        const Run on = runOnce(delayMs, true);
        if (!off.listed || !on.listed) {
            std::fprintf(stderr, "the listing never arrived\n");
            return 1;
        }
        if (!off.addedWhileStalled || !on.addedWhileStalled) {
            std::fprintf(stderr, "the folder added while stalled was never scanned\n");
            return 1;
        }
        ours.push_back(off.stalledSteps);
        ref.push_back(on.stalledSteps);
        add.push_back(off.addWhileStalled);
        std::printf("stalled_mount_open_reveal_gui_block run=%d ours=%.1f ref=%.1f unit=ms\n", i + 1,
                    off.stalledSteps, on.stalledSteps);
    }
    const double o = median(ours);
    const double r = median(ref);
    std::printf("stalled_mount_open_reveal_gui_block ours=%.1f ref=%.1f ratio=%.1f unit=ms (median of %d runs; ours min "
                "%.1f max %.1f; ref min %.1f max %.1f)\n",
                o, r, r / std::max(o, 0.01), runs, *std::min_element(ours.begin(), ours.end()), maxOf(ours),
                *std::min_element(ref.begin(), ref.end()), maxOf(ref));
    std::printf("stalled_mount_add_gui_block ours=%.1f unit=ms (median of %d runs; min %.1f max %.1f)\n", median(add),
                runs, *std::min_element(add.begin(), add.end()), maxOf(add));
    std::vector<std::vector<ActionBlock>> actionRuns;
    for (int i = 0; i < runs; ++i)
        actionRuns.push_back(runActions(delayMs));
    for (size_t a = 0; a < actionRuns.front().size(); ++a) {
        std::vector<double> blocks;
        std::vector<double> cpu;
        std::vector<double> wait;
        for (const auto& run : actionRuns) {
            blocks.push_back(run[a].lateness);
            cpu.push_back(run[a].cpu);
            wait.push_back(run[a].waitForCpu);
        }
        std::printf("stalled_mount_%s_gui_block ours=%.1f unit=ms (median of %d runs; min %.1f max %.1f; GUI thread "
                    "CPU time between ticks: median %.1f min %.1f max %.1f; waiting for a CPU in the longest gap: "
                    "median %.1f min %.1f max %.1f)\n",
                    actionRuns.front()[a].name, median(blocks), runs, *std::min_element(blocks.begin(), blocks.end()),
                    maxOf(blocks), median(cpu), *std::min_element(cpu.begin(), cpu.end()), maxOf(cpu), median(wait),
                    *std::min_element(wait.begin(), wait.end()), maxOf(wait));
    }
    std::printf("# stalled_mount: load after: %s\n", qPrintable(loadAverage()));
    return 0;
}
