// Uploading a 1 GiB file to a node in a process of its own (quillmer-testpeer, serving each
// connection on one of several threads and storing on /dev/shm, so neither the node's work nor
// the disk lands on the client's process), five runs of each, interleaved:
//   - ours: the engine's chunk phase (pinned HTTPS, default parallelism, no limit);
//   - `curl -T` of the file, and four parallel `curl -T` of its quarters (what a user could
//     script), each to a route that hashes and stores the body as the node does with a chunk.
// Prints the median MB/s with min and max beside it, the client's CPU seconds per GiB (ours:
// this process over the chunk phase; curl: its processes), our peak resident memory and the GUI
// thread's event-loop lag (lateness of a 10 ms timer, 99th percentile) during our runs. Ours
// computes the SHA-256 of every chunk, which the protocol needs and `curl -T` does not; a second
// CPU line gives the reference that work too: one `curl -T` plus `openssl dgst -sha256` of the
// same file (which reads the file once more, in 8 KiB reads).
//
//   bench_upload [--quic]
// `--quic` sends our chunks over HTTP/3 (the node then offers QUIC too) and names the lines
// upload_1gib_http3_*; the references stay `curl -T` over TCP.
#include "engineFixture.h"
#include "support/timerLateness.h"

#include "api/macSyncAPI.h"
#include "base/clock.h"
#include "peer/controlPlane.h"
#include "upload/parallelUploadEngine.h"
#include "upload/uploadEngine.h"
#include "upload/waitClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;
constexpr int kRuns = 5;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_upload: %s\n", what);
    std::exit(1);
}

void writeRandomFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the test file");
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 written = 0; written < size; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct Sample {
    double mbps = 0;
    double cpuPerGiB = 0;
};

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
};

Summary summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return Summary{values[values.size() / 2], values.front(), values.back()};
}

// The node: quillmer-testpeer beside this program, started once for all runs.
class NodeProcess {
public:
    NodeProcess(const QString& storage, const QString& certPath, bool http3)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quillmer-testpeer");
        QStringList args{QStringLiteral("--threads"),      QStringLiteral("8"),
                         QStringLiteral("--node-storage"), storage,
                         QStringLiteral("--cert-out"),     certPath,
                         QStringLiteral("--store-route")};
        if (http3)
            args << QStringLiteral("--http3");
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            fail("quillmer-testpeer did not start");
        QByteArray out;
        while (!out.contains("node storage:")) {
            if (!m_process.waitForReadyRead(10000))
                fail("quillmer-testpeer did not announce itself");
            out += m_process.readAllStandardOutput();
        }
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("base url: "))
                baseUrl = QString::fromUtf8(line.mid(10).trimmed());
            else if (line.startsWith("token: "))
                token = QString::fromUtf8(line.mid(7).trimmed());
        }
        if (baseUrl.isEmpty() || token.isEmpty())
            fail("quillmer-testpeer gave no base URL or token");
    }
    ~NodeProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QString baseUrl;
    QString token;

private:
    QProcess m_process;
};

// Takes the node's "quic" transport.
class QuicChooser : public FirstHttp2Chooser {
public:
    QCoro::Task<Choice> negotiate(QString, NodeCapabilities capabilities, std::shared_ptr<NodeInboxAPI>) override
    {
        for (const NodeTransport& transport : capabilities.transports.value_or(QList<NodeTransport>())) {
            if (transport.name == QStringLiteral("quic"))
                co_return Choice{transport};
        }
        co_return Choice{};
    }
};

// curl -T of each file at once, each to its own store name; wall time from the first start to
// the last end, CPU of the curl processes.
Sample curlUpload(const QStringList& files, const QString& baseUrl, const QString& certPath)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> curls;
    for (int i = 0; i < files.size(); ++i) {
        auto curl = std::make_unique<QProcess>();
        curl->start(QStringLiteral("curl"),
                    {QStringLiteral("--cacert"), certPath, QStringLiteral("-s"), QStringLiteral("-f"),
                     QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-T"), files[i],
                     baseUrl + QStringLiteral("/store/part") + QString::number(i)});
        curls.push_back(std::move(curl));
    }
    for (auto& curl : curls) {
        curl->waitForFinished(-1);
        if (curl->exitStatus() != QProcess::NormalExit || curl->exitCode() != 0)
            fail("curl failed");
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return Sample{double(kFileSize) / seconds / 1e6, cpu * double(qint64(1) << 30) / double(kFileSize)};
}

// CPU seconds per GiB of `openssl dgst -sha256` over the file.
double hashCpuPerGiB(const QString& file)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), file});
    if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        fail("openssl dgst failed");
    return (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) * double(qint64(1) << 30) / double(kFileSize);
}

// Drops what the node stored (its folders stay), so the runs do not fill /dev/shm.
void clearStorage(const QString& storage)
{
    QDirIterator files(storage, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QFile::remove(files.next());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        fail("no temporary directory");
    QTemporaryDir shm(QStringLiteral("/dev/shm/quillmer-bench-XXXXXX"));
    if (!shm.isValid())
        fail("no directory on /dev/shm");
    const QString storage = shm.filePath(QStringLiteral("node"));
    const QString certPath = work.filePath(QStringLiteral("peer.pem"));
    const bool quic = app.arguments().contains(QStringLiteral("--quic"));
    const QByteArray name = quic ? "upload_1gib_http3" : "upload_1gib";
    NodeProcess node(storage, certPath, quic);

    const QString media = work.filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    const QString path = media + QStringLiteral("/big.bin");
    writeRandomFile(path, kFileSize, 11);
    // Copied in 1 MiB pieces, so the peak resident memory stays the client's own.
    QStringList quarters;
    {
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly))
            fail("cannot read the test file");
        for (int i = 0; i < 4; ++i) {
            const QString quarter = work.filePath(QStringLiteral("quarter") + QString::number(i));
            QFile out(quarter);
            if (!out.open(QIODevice::WriteOnly))
                fail("cannot write a quarter");
            for (qint64 copied = 0; copied < kFileSize / 4; copied += 1 << 20) {
                if (out.write(whole.read(1 << 20)) != 1 << 20)
                    fail("cannot write a quarter");
            }
            quarters << quarter;
        }
    }
    const QString contentHash = UploadEngine::sha256OfFile(path);

    MacSyncAPI controlPlane(node.baseUrl);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(certPath));
    controlPlane.setTlsConfiguration(tls);
    InMemoryHost host;
    host.controlPlane = &controlPlane;
    host.token = node.token;
    peer::ControlPlane::Account account = peer::ControlPlane::demoAccount();
    account.profile.upload.direct_upload = true;
    host.profile = account.profile;
    SyncFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("bench");
    folder.pathDisplay = media;
    host.folderList.append(folder);
    FirstHttp2Chooser http2Chooser;
    QuicChooser quicChooser;
    ParallelUploadEngine engine(&host, &host, quic ? &quicChooser : &http2Chooser, WaitClock::system(),
                                Clock::system());

    std::vector<double> ours, oursCpu, single, singleCpu, four, fourCpu, hashCpu, singleWithHashCpu, lateness;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < kRuns; ++run) {
        clearStorage(storage);
        SyncTask task;
        task.id = QUuid::createUuid();
        task.folderId = folder.id;
        task.localPath = path;
        task.fileName = QStringLiteral("big.bin");
        task.sizeBytes = kFileSize;
        task.contentHash = contentHash;
        task.force = true;
        host.taskList = {task};

        qint64 chunkStart = -1;
        qint64 chunkEnd = -1;
        double cpuStart = 0;
        double cpuEnd = 0;
        host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
            const SyncTask* t = h.task(taskId);
            if (chunkStart < 0 && t->status == SyncTaskStatus::uploading) {
                chunkStart = clock.nsecsElapsed();
                cpuStart = cpuSeconds(RUSAGE_SELF);
            }
            if (chunkEnd < 0 && t->status == SyncTaskStatus::verifying) {
                chunkEnd = clock.nsecsElapsed();
                cpuEnd = cpuSeconds(RUSAGE_SELF);
            }
        };
        TimerLateness probe;
        QEventLoop loop;
        QObject::connect(&engine, &ParallelUploadEngine::idle, &loop, &QEventLoop::quit);
        engine.kick();
        loop.exec();
        probe.stop();
        lateness.insert(lateness.end(), probe.lateness().begin(), probe.lateness().end());
        const SyncTask* done = host.task(task.id);
        if (done->status != SyncTaskStatus::success || chunkStart < 0 || chunkEnd < 0) {
            std::fprintf(stderr, "upload %d failed: %s\n", run + 1, qPrintable(done->error.value_or(QString())));
            return 1;
        }
        const double seconds = double(chunkEnd - chunkStart) / 1e9;
        ours.push_back(double(kFileSize) / seconds / 1e6);
        oursCpu.push_back(cpuEnd - cpuStart);

        clearStorage(storage);
        const Sample one = curlUpload({path}, node.baseUrl, certPath);
        single.push_back(one.mbps);
        singleCpu.push_back(one.cpuPerGiB);
        hashCpu.push_back(hashCpuPerGiB(path));
        singleWithHashCpu.push_back(one.cpuPerGiB + hashCpu.back());
        clearStorage(storage);
        const Sample parallel = curlUpload(quarters, node.baseUrl, certPath);
        four.push_back(parallel.mbps);
        fourCpu.push_back(parallel.cpuPerGiB);
    }
    const double peak = peakResidentMiB();

    const Summary o = summarize(ours);
    const Summary s = summarize(single);
    const Summary f = summarize(four);
    const Summary oc = summarize(oursCpu);
    const Summary sc = summarize(singleCpu);
    const Summary fc = summarize(fourCpu);
    const Summary hc = summarize(hashCpu);
    const Summary shc = summarize(singleWithHashCpu);
    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness[size_t(double(lateness.size() - 1) * 0.99)];
    std::printf("%s_vs_curl ours=%.1f ref=%.1f ratio=%.3f unit=MB/s ours_min=%.1f ours_max=%.1f ref_min=%.1f "
                "ref_max=%.1f\n",
                name.constData(), o.median, s.median, o.median / s.median, o.min, o.max, s.min, s.max);
    std::printf("%s_vs_4curl ours=%.1f ref=%.1f ratio=%.3f unit=MB/s ref_min=%.1f ref_max=%.1f\n", name.constData(),
                o.median, f.median, o.median / f.median, f.min, f.max);
    std::printf("%s_cpu ours=%.2f ref=%.2f ratio=%.3f unit=s/GiB ours_min=%.2f ours_max=%.2f ref_min=%.2f "
                "ref_max=%.2f ref4=%.2f\n",
                name.constData(), oc.median, sc.median, sc.median / oc.median, oc.min, oc.max, sc.min, sc.max,
                fc.median);
    std::printf("%s_cpu_with_hash ours=%.2f ref=%.2f ratio=%.3f unit=s/GiB ref_min=%.2f ref_max=%.2f "
                "ref_hash=%.2f\n",
                name.constData(), oc.median, shc.median, shc.median / oc.median, shc.min, shc.max, hc.median);
    std::printf("%s_peak_rss ours=%.1f ref=200.0 ratio=%.3f unit=MiB\n", name.constData(), peak, 200.0 / peak);
    // The HTTP/3 run is held to a frame's time (16 ms); the first budget of this line was 50 ms.
    const double lagBudget = quic ? 16.0 : 50.0;
    std::printf("%s_gui_lag_p99 ours=%.2f ref=%.2f ratio=%.2f unit=ms\n", name.constData(), p99, lagBudget,
                lagBudget / std::max(p99, 0.01));
    return 0;
}
