// Quitting while thumbnails of files on a mount that stops answering are being made: the stalled
// mount of bench_stalled_mount (stallfs, beside this file, every call sleeping), and a client (the
// shell with its model, against the simulator) asked for the thumbnails of the mount's videos
// and then told to quit. Prints the time from the quit until the process has ended, per run and
// as the median of the runs with min and max; beside it (ref) the same client ending its pools as
// before (every queued job run, every running one waited for). The client runs as a child process
// of this program, which holds the mount. Needs root (or fusermount3) and /dev/fuse.
//
//   bench_stalled_mount_quit [RUNS] [DELAY_MS]      (quillmer-stallfs is looked for beside it)
#include "../benchFigures.h"
#include "app/appFixture.h"
#include "shell/quitSequence.h"
#include "shell/shellApp.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

using bench::loadAverage;
using bench::median;

void setDelay(const QString& delayFile, int ms)
{
    QFile f(delayFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(ms));
}

// The client: asks for the thumbnails of the mount's videos, lets them start, then quits the
// way the client does (QuitSequence), or with the pools ended as before (`asBefore`).
int client(const QString& mountPoint, bool asBefore, int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!asBefore)
        QuitSequence::install();
    AppFixture f;
    int exitCode = 0;
    {
        ShellApp shell(f.environment());
        shell.showMainWindow();
        for (const char* name : {"a.mp4", "b.mp4", "season1/ep1.mp4"}) {
            MediaThumbnailLoader::Request request;
            request.fallbackPath = mountPoint + u'/' + QString::fromLatin1(name);
            request.cacheKey = MediaThumbnailLoader::cacheKey(*request.fallbackPath, 64);
            MediaThumbnailLoader::shared().load(request);
        }
        QTimer::singleShot(1000, [] {
            std::printf("quit\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        exitCode = app.exec();
    }
    if (!asBefore)
        QuitSequence::finish(exitCode, f.defaults());
    return exitCode;
}

// One run: the mount stalled, the client started, the time from its quit to its end in ms
// (negative when it did not end within two minutes).
double runOnce(const QString& self, const QString& point, const QString& delayFile, int delayMs, bool asBefore)
{
    setDelay(delayFile, delayMs);
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.start(self, {QStringLiteral("--client"), point, asBefore ? QStringLiteral("before") : QStringLiteral("now")});
    QElapsedTimer sinceQuit;
    QByteArray out;
    while (!sinceQuit.isValid()) {
        if (!child.waitForReadyRead(120000))
            return -1;
        out += child.readAllStandardOutput();
        if (out.contains("quit\n"))
            sinceQuit.start();
    }
    const bool ended = child.waitForFinished(120000);
    const double ms = sinceQuit.nsecsElapsed() / 1e6;
    if (!ended) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    setDelay(delayFile, 0);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 3 && QByteArray(argv[1]) == "--client")
        return client(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "before", argc, argv);

    QCoreApplication app(argc, argv);
    const QString stallfs = QCoreApplication::applicationDirPath() + QStringLiteral("/quillmer-stallfs");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 300;
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || !QFile::exists(stallfs)) {
        std::printf("# stalled_mount_quit: skipped, no /dev/fuse or no quillmer-stallfs\n");
        return 0;
    }
    TempDir dir;
    const QString point = dir.filePath(QStringLiteral("mnt"));
    const QString delayFile = dir.filePath(QStringLiteral("delay"));
    QDir().mkpath(point);
    setDelay(delayFile, 0);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mount.start(stallfs,
                {QStringLiteral("--delay-ms=0"), QStringLiteral("--delay-file=") + delayFile, QStringLiteral("-f"),
                 QStringLiteral("-o"), QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0"), point});
    if (!waitUntil([&] { return QFile::exists(point + QStringLiteral("/a.mp4")); }, 10000)) {
        std::fprintf(stderr, "stallfs did not mount\n");
        return 1;
    }
    std::printf("# stalled_mount_quit: every call of the mount sleeps %d ms; load before: %s\n", delayMs,
                qPrintable(loadAverage()));
    std::vector<double> ours;
    std::vector<double> ref;
    const QString self = QCoreApplication::applicationFilePath();
    for (int i = 0; i < runs; ++i) {
        const double o = runOnce(self, point, delayFile, delayMs, false);
        const double r = runOnce(self, point, delayFile, delayMs, true);
        std::printf("stalled_mount_quit run=%d ours=%.0f ref=%.0f unit=ms%s\n", i + 1, o, r,
                    o < 0 || r < 0 ? " (negative: not ended within 120 s)" : "");
        std::fflush(stdout);
        ours.push_back(o);
        ref.push_back(r);
    }
    std::printf("stalled_mount_quit ours=%.0f ref=%.0f ratio=%.1f unit=ms (median of %d runs; ours min %.0f max %.0f; "
                "ref min %.0f max %.0f)\n",
                median(ours), median(ref), median(ref) / std::max(median(ours), 1.0), runs,
                *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()),
                *std::min_element(ref.begin(), ref.end()), *std::max_element(ref.begin(), ref.end()));
    std::printf("# stalled_mount_quit: load after: %s\n", qPrintable(loadAverage()));
    setDelay(delayFile, 0);
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), point});
    mount.waitForFinished(10000);
    return 0;
}
