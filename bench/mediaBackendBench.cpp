// Which way of playing local videos holds up on a busy machine. Each candidate runs in a child
// process: (a) Qt's FFmpeg backend and (d) Qt's GStreamer backend (QMediaPlayer into a
// QVideoWidget, QT_MEDIA_BACKEND set), (b) libmpv through its render API with its software
// renderer, (c) GStreamer's playbin with an app sink handing frames to the widget from the
// streaming thread. A shown widget opens clips 20 times with busy loops beside it: whether a frame
// shows within 2 s, how long the first frame takes, and the longest gap between two ticks of a
// 5 ms timer on the GUI thread from the opening to the first frame, the most CPU time the GUI
// thread worked within one such gap, and the longest gap less the time the thread waited in it for
// a core (/proc/thread-self/schedstat): the time it was held, working or blocked. A GUI thread
// held by the player shows in all three; a thread only waiting for a core on the loaded machine
// shows in the gap alone; the same probe with no video open gives what the machine alone costs.
// Then a 10 s clip at 30 frames a second plays once: frames that never reached the widget count as
// dropped. CPU is the child's user + system time.
//
//   bench_media_backend [--busy N] [--candidates qt-ffmpeg,mpv,gst-appsink,qt-gstreamer]
//   (needs an X display: xvfb-run)
#include "benchFigures.h"
#include "support/sampleClip.h"
#include "mediaBackend/mediaCandidate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

using quillmer::bench::loadAverage;
using quillmer::test::makeSampleClip;
using quillmer::bench::median;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// How long the thread that opened `schedstat` (/proc/thread-self/schedstat) has waited, ready to
// run, for a core: the kernel's second figure there.
qint64 runQueueWaitNs(int schedstat)
{
    char text[128];
    const ssize_t n = ::pread(schedstat, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long ran = 0, waited = 0;
    std::sscanf(text, "%llu %llu", &ran, &waited);
    return qint64(waited);
}

// Ticks a 5 ms timer and keeps, since the last reset, the longest gap between two ticks, the most
// CPU time the GUI thread spent within one gap, and the longest gap less the time the thread
// waited in it for a core. On a loaded machine a gap is also the time the thread waited for a
// core; the CPU time is what the thread itself worked; the gap less that wait is the time the
// thread was held, working or blocked (on a lock, a file, another thread), plus the timer's own
// 5 ms.
class GapProbe : public QObject {
public:
    GapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const qint64 waited = runQueueWaitNs(m_schedstat);
            m_longest = std::max(m_longest, now - m_last);
            m_busiest = std::max(m_busiest, cpu - m_lastCpu);
            m_held = std::max(m_held, now - m_last - (waited - m_lastWaited));
            m_last = now;
            m_lastCpu = cpu;
            m_lastWaited = waited;
        });
        m_clock.start();
        m_timer.start();
    }
    ~GapProbe() override { ::close(m_schedstat); }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuNs();
        m_lastWaited = runQueueWaitNs(m_schedstat);
        m_longest = 0;
        m_busiest = 0;
        m_held = 0;
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double busiestMs() const { return double(m_busiest) / 1e6; }
    double heldMs() const { return double(m_held) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_busiest = 0;
    int m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    qint64 m_lastWaited = 0;
    qint64 m_held = 0;
};

void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<MediaCandidate> makeCandidate(const QString& name)
{
    if (name == QStringLiteral("mpv"))
        return makeMpvCandidate();
    if (name == QStringLiteral("gst-appsink"))
        return makeGstAppSinkCandidate();
    return makeQtPlayerCandidate();
}

int child(const QString& name, const QString& longClip, const QStringList& clips)
{
    const std::unique_ptr<MediaCandidate> candidate = makeCandidate(name);
    QWidget* widget = candidate->widget();
    widget->resize(640, 360);
    // The probe's timer also wakes the waits below, which sleep until the next event.
    GapProbe probe;
    widget->show();
    waitMs(500);

    // What the loaded machine alone costs the probe, with no video open.
    std::vector<double> idleGaps, idleBusy, idleHeld;
    for (int i = 0; i < 5; ++i) {
        probe.reset();
        waitMs(1000);
        idleGaps.push_back(probe.longestMs());
        idleBusy.push_back(probe.busiestMs());
        idleHeld.push_back(probe.heldMs());
    }

    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int shown = 0;
    std::vector<double> firstFrame, gaps, busy, held;
    for (int i = 0; i < 20; ++i) {
        bool framed = false;
        QElapsedTimer opened;
        candidate->onFrame = [&] {
            if (!framed) {
                framed = true;
                firstFrame.push_back(double(opened.nsecsElapsed()) / 1e6);
                gaps.push_back(probe.longestMs());
                busy.push_back(probe.busiestMs());
                held.push_back(probe.heldMs());
            }
        };
        probe.reset();
        opened.start();
        candidate->open(clips[i % clips.size()]);
        while (!framed && opened.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (framed)
            ++shown;
        else {
            gaps.push_back(probe.longestMs());
            busy.push_back(probe.busiestMs());
            held.push_back(probe.heldMs());
        }
        waitMs(300);
        candidate->onFrame = nullptr;
        candidate->close();
        waitMs(100);
    }
    const double openCpu = (cpuSeconds() - cpuStart) / (double(wall.elapsed()) / 1000.0);

    // Dropped frames over 10 s of a 30 frames a second clip.
    int frames = 0;
    bool ended = false;
    candidate->onFrame = [&] { ++frames; };
    candidate->onEnd = [&] { ended = true; };
    const double playCpuStart = cpuSeconds();
    QElapsedTimer played;
    candidate->open(longClip);
    played.start();
    while (!ended && played.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double playCpu = (cpuSeconds() - playCpuStart) / (double(played.elapsed()) / 1000.0);
    candidate->onFrame = nullptr;
    candidate->onEnd = nullptr;
    candidate->close();

    const auto range = [](std::vector<double> v) {
        if (v.empty())
            return QStringLiteral("-");
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 (%2-%3)")
            .arg(median(v), 0, 'f', 1)
            .arg(v.front(), 0, 'f', 1)
            .arg(v.back(), 0, 'f', 1);
    };
    std::printf("shown_within_2s=%d/20 first_frame_ms=%s gui_gap_ms=%s gui_busy_ms=%s gui_held_ms=%s idle_gap_ms=%s "
                "idle_busy_ms=%s idle_held_ms=%s open_cpu=%.2f frames_10s=%d/300 dropped=%d play_cpu=%.2f\n",
                shown, qPrintable(range(firstFrame)), qPrintable(range(gaps)), qPrintable(range(busy)),
                qPrintable(range(held)), qPrintable(range(idleGaps)), qPrintable(range(idleBusy)),
                qPrintable(range(idleHeld)), openCpu, frames, std::max(0, 300 - frames), playCpu);
    // The longest hold by clip, in the order the clips were given: which kind of file costs it.
    std::printf("#   gui_held_ms by clip:");
    for (qsizetype c = 0; c < clips.size(); ++c) {
        double longest = 0;
        for (size_t i = size_t(c); i < held.size(); i += size_t(clips.size()))
            longest = std::max(longest, held[i]);
        std::printf(" %s=%.1f", qPrintable(QFileInfo(clips[c]).completeBaseName()), longest);
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QStringLiteral("--child"))
        return child(args.value(2), args.value(3), args.mid(4));

    int busy = int(std::thread::hardware_concurrency()) * 2;
    QStringList candidates{QStringLiteral("qt-ffmpeg"), QStringLiteral("mpv"), QStringLiteral("gst-appsink"),
                           QStringLiteral("qt-gstreamer")};
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--busy"))
            busy = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--candidates"))
            candidates = args[i + 1].split(u',');
    }
    QTemporaryDir dir;
    const QString h264 = dir.filePath(QStringLiteral("h264.mp4"));
    const QString hevc = dir.filePath(QStringLiteral("hevc.mp4"));
    const QString full = dir.filePath(QStringLiteral("h264-1080p.mp4"));
    const QString longClip = dir.filePath(QStringLiteral("long-720p30.mp4"));
    if (!makeSampleClip(h264, QStringLiteral("testsrc=size=640x360:rate=25"), QStringLiteral("libx264"), 5)
        || !makeSampleClip(hevc, QStringLiteral("testsrc=size=640x360:rate=25"), QStringLiteral("libx265"), 5)
        || !makeSampleClip(full, QStringLiteral("testsrc=size=1920x1080:rate=25"), QStringLiteral("libx264"), 5)
        || !makeSampleClip(longClip, QStringLiteral("testsrc=size=1280x720:rate=30"), QStringLiteral("libx264"), 10)) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }
    for (const QString& candidate : candidates) {
        std::printf("# load before: %s, %d busy loops\n", qPrintable(loadAverage()), busy);
        std::fflush(stdout);
        QList<QProcess*> loops;
        for (int i = 0; i < busy; ++i) {
            auto* loop = new QProcess;
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loops.append(loop);
        }
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (candidate.startsWith(QStringLiteral("qt-")))
            env.insert(QStringLiteral("QT_MEDIA_BACKEND"), candidate.mid(3));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), candidate, longClip, h264, hevc, full});
        run.waitForFinished(600000);
        const QByteArray out = run.readAllStandardOutput();
        for (QProcess* loop : loops) {
            loop->kill();
            loop->waitForFinished();
            delete loop;
        }
        std::printf("media_backend_%s %s", qPrintable(candidate), out.constData());
        std::printf("# load after: %s\n", qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    return 0;
}
