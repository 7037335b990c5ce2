// A sync folder on a mount that stops answering: a FUSE file system of our own (stallfs, beside
// this file) whose every call sleeps. The folder is added while the mount answers; then the mount
// stalls, and the folder is opened in the file browser (with the folder sidebar painting its row)
// and a file in it is revealed in the file manager. Prints the window's longest block (the
// lateness of a 10 ms timer on the GUI thread) from the stall until the listing has arrived, per
// run and as the median of the runs with min and max; beside it (ref) the same steps with the
// directory listed on the GUI thread, as the browser did before. Also prints the longest block of
// adding the folder while the mount is stalled, from the click until its scan has ended. Needs
// root (or fusermount3) and /dev/fuse.
//
//   bench_stalled_mount [RUNS] [DELAY_MS]      (quillmer-stallfs is looked for beside it)
#include "../benchFigures.h"
#include "app/appFixture.h"
#include "support/awaitTask.h"
#include "support/timerLateness.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/main/folderSidebar.h"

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

// The mount, answering at once until stalled.
class StalledMount {
public:
    StalledMount(const QString& stallfs, const QString& dir, int delayMs)
        : m_point(dir + QStringLiteral("/mnt"))
        , m_delayFile(dir + QStringLiteral("/delay"))
        , m_delayMs(delayMs)
    {
        QDir().mkpath(m_point);
        setDelay(0);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(stallfs, {QStringLiteral("--delay-ms=0"), QStringLiteral("--delay-file=") + m_delayFile,
                                  QStringLiteral("-f"), QStringLiteral("-o"),
                                  QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0"), m_point});
        mounted = waitUntil([this] { return QFile::exists(m_point + QStringLiteral("/a.mp4")); }, 10000);
    }
    ~StalledMount()
    {
        setDelay(0);
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_point});
        m_process.waitForFinished(10000);
    }
    void stall() { setDelay(m_delayMs); }
    const QString& point() const { return m_point; }
    bool mounted = false;

private:
    void setDelay(int ms)
    {
        QFile f(m_delayFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(ms));
    }
    QString m_point;
    QString m_delayFile;
    int m_delayMs;
    QProcess m_process;
};

struct Run {
    double stalledSteps = 0; // open and reveal, longest block
    double addWhileStalled = 0;
    bool listed = false;
    bool addedWhileStalled = false;
};

// One run: add (mount answering), stall, open in the browser with the sidebar, reveal a file.
Run runOnce(const QString& stallfs, int delayMs, bool listOnGuiThread)
{
    AppFixture f;
    StalledMount mount(stallfs, f.dir.filePath(QStringLiteral("stall")), delayMs);
    if (!mount.mounted) {
        std::fprintf(stderr, "stallfs did not mount\n");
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
    mount.stall();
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
        const Run off = runOnce(stallfs, delayMs, false);
        const Run on = runOnce(stallfs, delayMs, true);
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
    std::printf("# stalled_mount: load after: %s\n", qPrintable(loadAverage()));
    return 0;
}
