// One frame of a video for its thumbnail: the loader's decoder (libavformat/libavcodec in the
// calling thread) against `ffmpeg -ss 1 -i FILE -frames:v 1` scaled to the same bound, over the
// same 200 MP4 files (H.264 and HEVC, 360p to 1080p), with and without busy loops beside them.
// Per file: the time to the picture; per side: the failures.
//
//   bench_video_thumbnail [--busy N]   (N busy loops for the loaded round; default 2 × cores)
#include "benchFigures.h"
#include "support/sampleClip.h"
#include "ui/kit/thumbnailSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

using quillmer::bench::loadAverage;
using quillmer::test::makeSampleClip;
using quillmer::bench::median;

// One side's outcome over a round. Each file adds either a time to ms or one to failures, so
// failed attempts never shift the median.
struct Round {
    std::vector<double> ms;
    int failures = 0;
};

// Sorts a copy so the ends are the fastest and slowest file: times of 12, 10 and 17 give "12.0 ms
// (10.0-17.0) failures=0".
QString figures(const Round& r)
{
    std::vector<double> v = r.ms;
    std::sort(v.begin(), v.end());
    // front() and back() are undefined on an empty vector, so a side that failed on every file
    // leaves here with its count alone.
    if (v.empty())
        return QStringLiteral("- failures=%1").arg(r.failures);
    return QStringLiteral("%1 ms (%2-%3) failures=%4")
        .arg(median(v), 0, 'f', 1)
        .arg(v.front(), 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1)
        .arg(r.failures);
}

// Takes both sides file by file, so a drift in the machine's load falls on both rather than on
// whichever ran last.
void measure(const QStringList& files, const QString& label)
{
    constexpr int bound = 256;
    Round ours, ref;
    for (const QString& f : files) {
        QElapsedTimer t;
        t.start();
        const auto image = quillmer::ThumbnailSource::videoFrame(f, bound);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (image && !image->isNull())
            ours.ms.push_back(ms);
        else
            ++ours.failures;

        // Restarted before the process exists, so the reference time includes launching ffmpeg,
        // while the loader's time is a plain call.
        t.restart();
        QProcess ffmpeg;
        // One arg() fills both %1 markers. Clips of 1920x1080 and 640x360 both come out as
        // 256x144, and raw output to /dev/null keeps image encoding and disk writes out of the
        // time.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-ss", "1", "-i", f, "-frames:v", "1", "-vf",
                      QStringLiteral("scale=%1:%1:force_original_aspect_ratio=decrease").arg(bound), "-f", "rawvideo",
                      "-pix_fmt", "bgra", "-y", "/dev/null"});
        // The wait is false when ffmpeg cannot start as well as after 60 s; a process still
        // running then is killed by the QProcess destructor.
        const bool ok = ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        if (ok)
            ref.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        else
            ++ref.failures;
    }
    std::vector<double> a = ours.ms, b = ref.ms;
    // Above 1 the loader is faster: medians of 5 ms and 60 ms give 12.00. A zero median prints 0
    // instead of dividing by it.
    const double ratio = median(a) > 0 ? median(b) / median(a) : 0;
    std::printf("video_thumbnail_%s ours=%s ref=%s ratio=%.2f unit=ms_per_file\n", qPrintable(label),
                qPrintable(figures(ours)), qPrintable(figures(ref)), ratio);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Eight hardware threads give 16 loops. The library may report 0 when it cannot tell, and the
    // second round then runs without loops.
    int busy = int(std::thread::hardware_concurrency()) * 2;
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QStringLiteral("--busy"))
        busy = args[2].toInt();

    // 20 distinct clips, each copied to ten files: 200 files of the four kinds.
    QTemporaryDir dir;
    struct Kind {
        const char* size;
        const char* codec;
    };
    const Kind kinds[] = {
        {"640x360", "libx264"}, {"640x360", "libx265"}, {"1920x1080", "libx264"}, {"1920x1080", "libx265"}};
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // Cycling by i % 4 gives each kind five clips, hence 50 of the 200 files.
        const Kind& k = kinds[i % 4];
        const QString clip = dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
        if (!makeSampleClip(clip, QStringLiteral("testsrc=size=%1:rate=25").arg(QString::fromLatin1(k.size)),
                            QString::fromLatin1(k.codec), 3)) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
        for (int c = 0; c < 10; ++c) {
            const QString copy = dir.filePath(QStringLiteral("v%1-%2.mp4").arg(i).arg(c));
            QFile::copy(clip, copy);
            files.append(copy);
        }
    }

    std::printf("# load before (quiet round): %s\n", qPrintable(loadAverage()));
    measure(files, QStringLiteral("200_files"));
    std::printf("# load after: %s\n", qPrintable(loadAverage()));

    QList<QProcess*> loops;
    for (int i = 0; i < busy; ++i) {
        auto* loop = new QProcess;
        loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        loops.append(loop);
    }
    std::printf("# load before (%d busy loops): %s\n", busy, qPrintable(loadAverage()));
    measure(files, QStringLiteral("200_files_busy"));
    std::printf("# load after: %s\n", qPrintable(loadAverage()));
    for (QProcess* loop : loops) {
        // The shell loop never ends by itself, so it is killed and then waited for before its
        // QProcess goes.
        loop->kill();
        loop->waitForFinished();
        delete loop;
    }
    return 0;
}
