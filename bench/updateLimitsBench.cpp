// Hostile update sites and thumbnail cache files against the client's limits. A plain HTTP server
// of the benchmark's own (a child process, so its buffers are not counted) serves an endless
// manifest, a manifest with 256 MiB of release notes, an endless image and an image declaring
// 1 TB; the update check and the image download run against it as the client runs them. Then
// the thumbnail loader reads a desktop thumbnail whose zTXt chunk inflates to about 1000 MiB,
// once under a key the client does not read (the thumbnail is fresh, so its picture is decoded
// too) and once as the thumbnail's URI itself.
//
// Per case, each the median of five runs with min and max: the process's peak resident memory
// above what it held when the case began (VmHWM, reset through /proc/self/clear_refs, less
// VmRSS before) against the 100 MiB bound, and the GUI thread's longest block (the most late
// tick of the 10 ms event-loop lateness probe) against the 50 ms bound. The reference for the
// memory is, for the update cases, curl fetching the same address into a file (`--max-filesize`
// at the same limit; curl 7.88 cannot stop a body of unknown length there, so its output goes
// through `head -c <limit>`), its peak above a curl fetching two bytes; for the thumbnail cases,
// Qt's own PNG reader (libpng) loading the same file in this process. The GUI thread's busy time
// (its CPU time) is printed beside each case, and the longest block of an idle event loop over
// 10 s shows what the machine alone does to the probe. The load average is printed before and
// after. An argument runs only the cases whose name holds it (`bench_update_limits manifest`).
#include "base/error.h"
#include "benchFigures.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "support/timerLateness.h"
#include "system/appUpdateService.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/thumbnailSource.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTimer>
#include <QtEndian>

#include <zlib.h>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr int kRuns = 5;
constexpr double kMemoryBoundMiB = 100;
constexpr double kBlockBoundMs = 50;
constexpr qint64 kNotesBytes = qint64(256) << 20;
constexpr qint64 kDeclaredImageBytes = qint64(1) << 40;

// ---- the hostile site (runs in a child process) ----

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool sendText(int fd, const std::string& text)
{
    return sendAll(fd, text.data(), text.size());
}

// Sends `total` bytes of `fill` (forever when negative) until the peer goes away.
void stream(int fd, char fill, qint64 total)
{
    std::vector<char> block(64 * 1024, fill);
    for (qint64 sent = 0; total < 0 || sent < total;) {
        const size_t n = total < 0 ? block.size() : size_t(std::min<qint64>(qint64(block.size()), total - sent));
        if (!sendAll(fd, block.data(), n))
            return;
        sent += qint64(n);
    }
}

void serveConnection(int fd)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        request.append(buffer, size_t(n));
    }
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const std::string close = "Connection: close\r\n";
    if (path.find("/endless/") == 0) {
        // A manifest that never ends.
        if (sendText(fd,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + close
                         + "\r\n{\"version\":\"9.0\",\"dmg_url\":\"x\",\"notes\":\""))
            stream(fd, 'x', -1);
    } else if (path.find("/notes/") == 0) {
        // A whole manifest whose notes are 256 MiB, its length announced.
        const std::string head = R"({"version":"9.0","dmg_url":"x","notes":")";
        const std::string tail = "\"}";
        const qint64 length = qint64(head.size() + tail.size()) + kNotesBytes;
        if (sendText(fd,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length)
                         + "\r\n" + close + "\r\n" + head)) {
            stream(fd, 'n', kNotesBytes);
            sendText(fd, tail);
        }
    } else if (path == "/image/endless") {
        if (sendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\n" + close + "\r\n"))
            stream(fd, 'i', -1);
    } else if (path == "/image/declared") {
        if (sendText(fd,
                     "HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\nContent-Length: "
                         + std::to_string(kDeclaredImageBytes) + "\r\n" + close + "\r\n"))
            stream(fd, 'i', kDeclaredImageBytes);
    } else {
        sendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + close + "\r\n{}");
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

[[noreturn]] void serve(int listener)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Its own name, so a profile of the benchmark tells the site from the client.
    ::prctl(PR_SET_NAME, "hostile-site");
    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0)
            std::thread(serveConnection, fd).detach();
    }
}

// Starts the site on a loopback port; returns its port and the child's id.
std::pair<int, pid_t> startSite()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("site");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0)
        serve(listener);
    ::close(listener);
    return {ntohs(address.sin_port), child};
}

// ---- what is measured ----

// A field of /proc/self/status in KiB.
double statusKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The calling thread's CPU time so far.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Sample {
    double aboveStartMiB = 0;
    double blockMs = 0;
    double ms = 0;
    double guiCpuMs = 0;
    // The most CPU time the GUI thread used between two ticks of the probe: a block much longer
    // than it was the thread waiting for a processor, not working.
    double busiestTickMs = 0;
    QString outcome;
};

// Runs `step` on the GUI thread's event loop with the probe watching and the peak memory reset.
Sample measure(const std::function<QString()>& step)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        std::fprintf(stderr, "cannot reset the peak resident size\n");
        std::exit(1);
    }
    clear.close();
    const double before = statusKiB("VmRSS:");
    Sample sample;
    TimerLateness probe;
    QTimer cpuTicks;
    cpuTicks.setTimerType(Qt::PreciseTimer);
    double lastTickCpu = threadCpuMs();
    QObject::connect(&cpuTicks, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        sample.busiestTickMs = std::max(sample.busiestTickMs, now - lastTickCpu);
        lastTickCpu = now;
    });
    cpuTicks.start(10);
    QElapsedTimer t;
    t.start();
    const double cpuBefore = threadCpuMs();
    sample.outcome = step();
    sample.guiCpuMs = threadCpuMs() - cpuBefore;
    sample.ms = double(t.nsecsElapsed()) / 1e6;
    probe.stop();
    cpuTicks.stop();
    sample.busiestTickMs = std::max(sample.busiestTickMs, threadCpuMs() - lastTickCpu);
    sample.aboveStartMiB = std::max(0.0, statusKiB("VmHWM:") - before) / 1024;
    const std::vector<double>& late = probe.lateness();
    sample.blockMs = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
    return sample;
}

// The peak resident size of a shell command's processes, in MiB (wait4 counts the children the
// shell waited for).
double commandPeakMiB(const std::string& command)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return double(usage.ru_maxrss) / 1024;
}

struct Case {
    const char* name;
    std::vector<Sample> ours;
    std::vector<double> refMiB;
};

using bench::loadAverage;
using bench::median;

void print(const Case& c, const char* refName)
{
    if (c.ours.empty())
        return;
    std::vector<double> memory, block, time, cpu, busiest;
    for (const Sample& s : c.ours) {
        memory.push_back(s.aboveStartMiB);
        block.push_back(s.blockMs);
        time.push_back(s.ms);
        cpu.push_back(s.guiCpuMs);
        busiest.push_back(s.busiestTickMs);
    }
    const auto [mMin, mMax] = std::minmax_element(memory.begin(), memory.end());
    const auto [rMin, rMax] = std::minmax_element(c.refMiB.begin(), c.refMiB.end());
    const double ours = median(memory);
    const double ref = median(c.refMiB);
    std::printf(
        "%s_peak_above_start ours=%.1f ref=%.1f ratio=%.2f unit=MiB (median of %d runs; ours min %.1f max %.1f; "
        "ref %s min %.1f max %.1f; bound %.0f)\n",
        c.name, ours, ref, ref / std::max(ours, 0.1), kRuns, *mMin, *mMax, refName, *rMin, *rMax, kMemoryBoundMiB);
    const auto [bMin, bMax] = std::minmax_element(block.begin(), block.end());
    const double b = median(block);
    std::printf("%s_gui_block_max ours=%.1f ref=%.1f ratio=%.2f unit=ms (median of %d runs; min %.1f max %.1f; "
                "ref: the bound)\n",
                c.name, b, kBlockBoundMs, kBlockBoundMs / std::max(b, 0.01), kRuns, *bMin, *bMax);
    const auto [tMin, tMax] = std::minmax_element(time.begin(), time.end());
    const auto [uMin, uMax] = std::minmax_element(busiest.begin(), busiest.end());
    std::printf("# %s: %.0f ms (min %.0f max %.0f), GUI thread busy %.0f ms of it, at most %.1f ms (%.1f-%.1f) between "
                "two ticks; outcome: %s\n",
                c.name, median(time), *tMin, *tMax, median(cpu), median(busiest), *uMin, *uMax,
                qPrintable(c.ours.front().outcome));
}

// ---- the update cases ----

QString checkOutcome(const UpdateEnvironment& environment)
{
    const AppUpdateService::CheckResult result = await(AppUpdateService::check(environment));
    switch (result.kind) {
    case AppUpdateService::CheckResult::Kind::unreachable:
        return QStringLiteral("refused: ") + result.message;
    case AppUpdateService::CheckResult::Kind::available:
        return QStringLiteral("offered, notes shown: %1 characters").arg(result.update->notes().size());
    case AppUpdateService::CheckResult::Kind::upToDate:
        break;
    }
    return QStringLiteral("up to date");
}

QString downloadOutcome(const QUrl& url, const UpdateEnvironment& environment)
{
    AppUpdateService::AvailableUpdate update;
    update.manifest.version = QStringLiteral("9.0");
    update.manifest.dmg_url = url.toString();
    // Plain http is fetched only with a digest to check the image against.
    update.manifest.sha256 = QString(64, u'0');
    update.dmgURL = url;
    try {
        const QString path = await(AppUpdateService::download(update, {}, environment));
        QFile::remove(path);
        return QStringLiteral("accepted");
    } catch (const Error& e) {
        return QStringLiteral("refused: ") + e.description();
    }
}

// ---- the thumbnail cases ----

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    const QByteArray covered = type + data;
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(covered.constData()), uInt(covered.size()))),
                          crc.data());
    return chunk + crc;
}

// A zlib stream of `size` zero bytes, compressed in pieces (the plain text is never held whole).
QByteArray zerosCompressed(qint64 size)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<char> zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size; left >= 0;) {
        const qint64 piece = std::min<qint64>(left, qint64(zeros.size()));
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            if (result != Z_STREAM_END)
                std::exit(1);
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// A 128×96 PNG with tEXt/zTXt chunks before its pixels, as the thumbnail cache holds it; the
// zTXt chunk named `bombKey` inflates to `bombZlib`'s plain size.
QByteArray thumbnailPng(const QByteArray& uri, const QByteArray& mtime, const QByteArray& bombKey,
                        const QByteArray& bombZlib)
{
    QByteArray png;
    {
        QImage picture(128, 96, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    QByteArray chunks;
    if (bombKey != "Thumb::URI")
        chunks += pngChunk("tEXt", "Thumb::URI" + QByteArray(1, '\0') + uri);
    chunks += pngChunk("tEXt", "Thumb::MTime" + QByteArray(1, '\0') + mtime);
    chunks += pngChunk("zTXt", bombKey + QByteArray(1, '\0') + QByteArray(1, '\0') + bombZlib);
    png.insert(8 + 25, chunks); // after the signature and IHDR
    return png;
}

QString loadThrough(MediaThumbnailLoader& loader, const QString& path)
{
    const QString key = MediaThumbnailLoader::cacheKey(path, 64);
    QEventLoop loop;
    QString outcome = QStringLiteral("no answer in 120 s");
    QObject::connect(&loader, &MediaThumbnailLoader::ready, &loop, [&](const QString& k) {
        if (k == key) {
            outcome = QStringLiteral("shown (%1×%2)")
                          .arg(loader.cached(key, 1)->width())
                          .arg(loader.cached(key, 1)->height());
            loop.quit();
        }
    });
    QObject::connect(&loader, &MediaThumbnailLoader::failed, &loop, [&](const QString& k) {
        if (k == key) {
            outcome = QStringLiteral("no thumbnail");
            loop.quit();
        }
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loader.load({std::nullopt, path, 64, 1, key});
    loop.exec();
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const auto [port, site] = startSite();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir temp;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.filePath(QStringLiteral("cache"))));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    UpdateEnvironment environment;
    environment.localVersion = QStringLiteral("2.0.9");
    environment.localBuild = 118;
    environment.cacheHome = temp.filePath(QStringLiteral("cache"));
    environment.stateHome = temp.filePath(QStringLiteral("state"));
    environment.tempDir = temp.path();
    environment.appDir = temp.filePath(QStringLiteral("opt/quillmer"));
    environment.executableName = QStringLiteral("quillmer");
    environment.quit = [] {};
    const qint64 imageLimit = environment.maxImageBytes;

    const QString curlOut = temp.filePath(QStringLiteral("curl.out"));
    const auto curlPeak = [&](const std::string& path, qint64 limit) {
        const std::string fetch = "curl -s --max-filesize " + std::to_string(limit) + " '" + base + path
            + "' | head -c " + std::to_string(limit) + " > '" + curlOut.toStdString() + "'";
        const double peak = commandPeakMiB(fetch);
        QFile::remove(curlOut);
        return peak;
    };

    Case endlessManifest{"update_manifest_endless", {}, {}};
    Case notesManifest{"update_manifest_notes_256mib", {}, {}};
    Case endlessImage{"update_image_endless", {}, {}};
    Case declaredImage{"update_image_declared_1tb", {}, {}};
    Case freshThumbnail{"thumbnail_ztxt_bomb_fresh", {}, {}};
    Case uriThumbnail{"thumbnail_ztxt_bomb_as_uri", {}, {}};
    Case idle{"idle_event_loop_10s", {}, {}};
    // An argument runs only the cases whose name holds it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&only](const Case& c) { return only.isEmpty() || QString::fromLatin1(c.name).contains(only); };
    // The thumbnail cache files: the bomb under "Comment" in a fresh thumbnail, and as the URI.
    const QString document = temp.filePath(QStringLiteral("docs/报告.pdf"));
    QDir().mkpath(QFileInfo(document).absolutePath());
    {
        QFile file(document);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4\n");
    }
    const QByteArray uri = ThumbnailSource::desktopThumbnailUri(document);
    const QByteArray mtime = QByteArray::number(QFileInfo(document).lastModified().toSecsSinceEpoch());
    // (Compressing takes seconds: only when a thumbnail case runs.)
    const QByteArray bomb = wanted(freshThumbnail) || wanted(uriThumbnail) ? zerosCompressed(qint64(1000) << 20)
                                                                           : QByteArray();
    const QString thumbnailDir = temp.filePath(QStringLiteral("cache/thumbnails/normal"));
    QDir().mkpath(thumbnailDir);
    const QString thumbnailPath = thumbnailDir + u'/' + ThumbnailSource::desktopThumbnailName(document);
    const QByteArray freshPng = thumbnailPng(uri, mtime, "Comment", bomb);
    const QByteArray uriPng = thumbnailPng(uri, mtime, "Thumb::URI", bomb);
    std::printf("# thumbnail files: %lld bytes, a zTXt chunk of %lld bytes inflating to 1000 MiB\n",
                static_cast<long long>(freshPng.size()), static_cast<long long>(bomb.size()));
    const auto writeThumbnail = [&](const QByteArray& png) {
        QFile file(thumbnailPath);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    };
    const auto qtReaderPeak = [&] {
        return measure([&] {
                   QImageReader reader(thumbnailPath);
                   const QImage image = reader.read();
                   return QString::number(image.width());
               })
            .aboveStartMiB;
    };

    std::printf("# load before: %s\n", qPrintable(loadAverage()));
    for (int run = 0; run < kRuns; ++run) {
        const double tiny = commandPeakMiB("curl -s '" + base + "/tiny' > /dev/null");

        if (wanted(endlessManifest)) {
            environment.siteRoot = QUrl(QString::fromStdString(base + "/endless"));
            endlessManifest.ours.push_back(measure([&] { return checkOutcome(environment); }));
            endlessManifest.refMiB.push_back(std::max(
                0.0, curlPeak("/endless/downloads/linux-version.json", AppUpdateService::maxManifestBytes) - tiny));
        }
        if (wanted(notesManifest)) {
            environment.siteRoot = QUrl(QString::fromStdString(base + "/notes"));
            notesManifest.ours.push_back(measure([&] { return checkOutcome(environment); }));
            notesManifest.refMiB.push_back(std::max(
                0.0, curlPeak("/notes/downloads/linux-version.json", AppUpdateService::maxManifestBytes) - tiny));
        }
        if (wanted(endlessImage)) {
            const QUrl endlessUrl(QString::fromStdString(base + "/image/endless"));
            endlessImage.ours.push_back(measure([&] { return downloadOutcome(endlessUrl, environment); }));
            endlessImage.refMiB.push_back(std::max(0.0, curlPeak("/image/endless", imageLimit) - tiny));
        }
        if (wanted(idle)) {
            idle.ours.push_back(measure([&] {
                QEventLoop loop;
                QTimer::singleShot(10000, &loop, &QEventLoop::quit);
                loop.exec();
                return QStringLiteral("idle");
            }));
            idle.refMiB.push_back(0);
        }
        if (wanted(declaredImage)) {
            const QUrl declaredUrl(QString::fromStdString(base + "/image/declared"));
            declaredImage.ours.push_back(measure([&] { return downloadOutcome(declaredUrl, environment); }));
            declaredImage.refMiB.push_back(std::max(0.0, curlPeak("/image/declared", imageLimit) - tiny));
        }
        if (wanted(freshThumbnail)) {
            // A loader of its own each run, so no run finds the picture already cached.
            writeThumbnail(freshPng);
            {
                MediaThumbnailLoader loader;
                freshThumbnail.ours.push_back(measure([&] { return loadThrough(loader, document); }));
            }
            freshThumbnail.refMiB.push_back(qtReaderPeak());
        }
        if (wanted(uriThumbnail)) {
            writeThumbnail(uriPng);
            {
                MediaThumbnailLoader loader;
                uriThumbnail.ours.push_back(measure([&] { return loadThrough(loader, document); }));
            }
            uriThumbnail.refMiB.push_back(qtReaderPeak());
        }
    }
    print(endlessManifest, "curl");
    print(notesManifest, "curl");
    print(endlessImage, "curl | head");
    print(declaredImage, "curl");
    print(freshThumbnail, "QImageReader");
    print(uriThumbnail, "QImageReader");
    print(idle, "-");
    std::printf("# load after: %s\n", qPrintable(loadAverage()));
    ::kill(site, SIGTERM);
    ::waitpid(site, nullptr, 0);
    return 0;
}
