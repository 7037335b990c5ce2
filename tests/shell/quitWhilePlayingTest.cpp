// Quitting the client while a video plays, while one loads and while one hangs on a mount that
// stops answering, through the client's own quit sequence and a return from main with its exit
// handlers (AddressSanitizer's included). Each quit is a child process of its own (this program
// with --client), several at a time. The executable has its own entry point for that.
#include "platform/defaults.h"
#include "quitClient.h"
#include "shell/quitSequence.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quillmer {
namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

using test::now;
using Outcome = test::QuitOutcome;

// Whether this process has `path` open.
bool hasOpen(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return true;
    }
    return false;
}

// Whether the file watched by `watch` (inotify) was opened or closed since the last call.
bool touched(int watch)
{
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(watch, events, sizeof events) > 0)
        any = true;
    return any;
}

// The client: a window with a player on `clip` (and one on `stuckPath` when given, quit once its
// pipeline waits for the mount), quit as the user quits, once the video has played 0.3 s
// ("playing") or at once after the load ("loading"). Says "quit" and the time as it asks the
// event loop to quit, "returned" when the quit sequence returns (with what is still open, or
// what a pipeline still did with its file a moment later), and "exit handlers ran" from an exit
// handler. Each client has a copy of the clip of its own, so that what others do with theirs
// does not show.
int client(int argc, char** argv)
{
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString clip = QString::fromLocal8Bit(argv[3]);
    const QString settings = QString::fromLocal8Bit(argv[4]);
    const QString stuckPath = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    std::atexit([] { [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "exit handlers ran\n", 18); });
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ::inotify_add_watch(watch, QFile::encodeName(clip).constData(), IN_OPEN | IN_CLOSE);
    QApplication app(argc, argv);
    QuitSequence::install();
    Defaults defaults(settings);
    int exitCode = 0;
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* playing = new VideoPlayerPane(&window);
        // What is tested is the quit: on a machine busy with many clients the video opens late,
        // but it opens.
        playing->setLoadPatience(std::chrono::minutes(1));
        row->addWidget(playing);
        if (!stuckPath.isEmpty()) {
            auto* stuck = new VideoPlayerPane(&window);
            row->addWidget(stuck);
            stuck->load(stuckPath, true);
        }
        window.resize(640, 240);
        window.show();
        playing->load(clip, true);
        // A setting changed as the quit begins is on disk however the process ends.
        const auto quit = [&defaults] {
            defaults.setString(QStringLiteral("quitTest"), QStringLiteral("written"));
            say(QByteArray("quit " + QByteArray::number(now())).constData());
            QCoreApplication::quit();
        };
        QElapsedTimer sincePicture;
        QObject::connect(playing->videoView(), &VideoFrameView::frameChanged, &app, [&](const QImage& frame) {
            if (!frame.isNull() && !sincePicture.isValid())
                sincePicture.start();
        });
        const bool loading = mode == u"loading";
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            const bool played = loading || (sincePicture.isValid() && sincePicture.elapsed() >= 300);
            if (played && (stuckPath.isEmpty() || test::threadWaitsOnFuse())) {
                poll.stop();
                quit();
            }
        });
        poll.start(loading ? 0 : 20);
        QTimer::singleShot(20000, &app, [&] {
            poll.stop();
            say("never ready to quit");
            quit();
        });
        exitCode = app.exec();
    }
    QuitSequence::finish(exitCode, defaults);
    if (hasOpen(clip)) {
        say("returned with the video still open");
    } else {
        // A pipeline still starting when main returns would open the file about now.
        touched(watch);
        QThread::msleep(300);
        say(touched(watch) ? "returned, and the video was opened afterwards" : "returned");
    }
    return exitCode;
}

// One client per entry of `arguments`, all at once. `whenExited` runs once every one has ended
// its main thread; then each is given ten seconds to finish.
std::vector<Outcome> runClients(const std::vector<QStringList>& arguments, const std::function<void()>& whenExited)
{
    const size_t count = arguments.size();
    std::vector<Outcome> outcomes(count);
    std::vector<std::unique_ptr<QProcess>> processes(count);
    // AddressSanitizer checks every access through the exit handlers; its exit-time leak check is
    // left out, as for every executable that plays video (GStreamer's threads outlive the
    // players), and would take most of each client's time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    for (size_t i = 0; i < count; ++i) {
        processes[i] = std::make_unique<QProcess>();
        processes[i]->setProcessEnvironment(environment);
        processes[i]->start(QCoreApplication::applicationFilePath(),
                            QStringList{QStringLiteral("--client")} + arguments[i]);
    }
    const auto allExited = [&] {
        bool all = true;
        for (size_t i = 0; i < count; ++i) {
            Outcome& o = outcomes[i];
            if (o.exitedAt < 0 && test::exited(*processes[i]))
                o.exitedAt = now();
            all = all && o.exitedAt >= 0;
        }
        return all;
    };
    // Those that have not ended within a minute keep no end time and count as failed.
    static_cast<void>(QTest::qWaitFor(allExited, 60000));
    if (whenExited)
        whenExited();
    for (size_t i = 0; i < count; ++i)
        test::collect(*processes[i], outcomes[i]);
    return outcomes;
}

// The clients one `arguments(i)` each for i below `count`, as many at once as the machine has
// cores (at least two, at most eight); `eachBatch` runs before each batch starts, `whenExited`
// when all of a batch have ended their main threads.
std::vector<Outcome> runBatches(int count, const std::function<QStringList(int)>& arguments,
                                const std::function<void()>& eachBatch = {},
                                const std::function<void()>& whenExited = {})
{
    const int atOnce = std::clamp(QThread::idealThreadCount(), 2, 8);
    std::vector<Outcome> outcomes;
    for (int first = 0; first < count; first += atOnce) {
        std::vector<QStringList> batch;
        for (int i = first; i < std::min(count, first + atOnce); ++i)
            batch.push_back(arguments(i));
        if (eachBatch)
            eachBatch();
        for (Outcome& o : runClients(batch, whenExited))
            outcomes.push_back(std::move(o));
    }
    return outcomes;
}

class QuitWhilePlaying : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
        clip = test::makeSoundClip(dir, QStringLiteral("clip.mp4"), 3);
        ASSERT_FALSE(clip.isEmpty());
        // A fresh home has no plugin registry: one client builds it, so the many do not each
        // scan every plugin at once.
        ASSERT_TRUE(runClients({{QStringLiteral("loading"), clipFor(-1), settings(-1)}}, {}).front().ended);
    }
    QString settings(int i) const { return dir.filePath(QStringLiteral("defaults-%1.json").arg(i)); }
    // A copy of the clip for client `i`.
    QString clipFor(int i) const
    {
        const QString copy = dir.filePath(QStringLiteral("clip-%1.mp4").arg(i));
        QFile::copy(clip, copy);
        return copy;
    }

    // What every client must show: it ended by itself with its exit code within 2 s of its quit,
    // its video had played, nothing aborted or was reported, and its setting was written.
    static bool endedWell(const Outcome& o)
    {
        return o.ended && o.exitStatus == QProcess::NormalExit && o.exitCode == 0 && o.quitMs >= 0 && o.quitMs < 2000
            && !o.out.contains("never ready") && !o.err.contains("Bail out") && !o.err.contains("AddressSanitizer")
            && !o.err.contains("runtime error");
    }
    bool settingWritten(int i) const
    {
        QFile written(settings(i));
        return written.open(QIODevice::ReadOnly) && written.readAll().contains("written");
    }

    test::TempDir dir;
    QString clip;
};

// Three in four quit while playing, one in four while the video is still loading. Each returns
// from main with its player stopped and its file closed, and runs its exit handlers; or, when a
// pipeline has not come to its stop by the quit's deadline (a start still under way on a very
// busy machine), ends without exit handlers, as for a stuck one.
TEST_F(QuitWhilePlaying, HundredQuitsStopEveryPlayerBeforeMainReturns)
{
    constexpr int runs = 100;
    const std::vector<Outcome> outcomes = runBatches(runs, [&](int i) {
        return QStringList{i % 4 == 3 ? QStringLiteral("loading") : QStringLiteral("playing"), clipFor(i), settings(i)};
    });
    int failed = 0, returned = 0;
    std::string first;
    for (int i = 0; i < runs; ++i) {
        const Outcome& o = outcomes[i];
        const bool viaMain = o.out.contains("\nreturned\n") && o.out.endsWith("exit handlers ran\n");
        const bool viaQuitSequence = !o.out.contains("returned") && !o.out.contains("exit handlers ran");
        returned += viaMain ? 1 : 0;
        const bool good = endedWell(o) && settingWritten(i) && (viaMain || viaQuitSequence);
        if (!good && failed++ == 0)
            first = describe(o);
    }
    EXPECT_EQ(failed, 0) << "of " << runs << "; the first:\n" << first;
    std::printf("%d of %d returned from main\n", returned, runs);
}

// A second video hangs on a mount that stops answering: the quit sequence writes the settings
// and ends the process without its exit handlers, within 2 s of the quit. (The process then
// lingers as a zombie until the mount answers the call it took: the kernel waits for that.)
TEST_F(QuitWhilePlaying, HundredQuitsWithAVideoStuckOnAMountEndWithoutExitHandlers)
{
    test::StalledMount mount(dir.filePath(QStringLiteral("stall")));
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    constexpr int runs = 100;
    // Held for each batch and let go once its clients have ended, so that they can finish
    // exiting (and the mount's watchdog, 20 s from a hold, never lets go).
    bool heldTooLong = false;
    const std::vector<Outcome> outcomes = runBatches(
        runs,
        [&](int i) {
            return QStringList{QStringLiteral("playing"), clipFor(i), settings(i), mount.path(QStringLiteral("a.mp4"))};
        },
        [&] { mount.hold(); },
        [&] {
            heldTooLong = heldTooLong || mount.heldTooLong();
            mount.release();
        });
    EXPECT_FALSE(heldTooLong);
    int failed = 0;
    std::string first;
    qint64 slowest = -1;
    for (int i = 0; i < runs; ++i) {
        const Outcome& o = outcomes[i];
        const bool good = endedWell(o) && settingWritten(i) && !o.out.contains("returned")
            && !o.out.contains("exit handlers ran");
        if (!good && failed++ == 0)
            first = describe(o);
        slowest = std::max(slowest, o.quitMs);
    }
    EXPECT_EQ(failed, 0) << "of " << runs << "; the first:\n" << first;
    std::printf("the slowest quit took %lld ms\n", static_cast<long long>(slowest));
}

} // namespace
} // namespace quillmer

int main(int argc, char** argv)
{
    if (argc > 4 && QByteArray(argv[1]) == "--client")
        return quillmer::client(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
