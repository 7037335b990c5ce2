// Memory over a long run: VIDEOS small videos (64–512 KiB, every other one with a cover beside
// it) in one sync folder, scanned and uploaded by the model against the simulator with no
// window, as a client left running for days uploads episode after episode. The simulator runs in
// a process of its own (this program started again with --simulator), so the figures are the
// client's alone: the simulator keeps every session it opened, and forgets the requests, covers
// and milestones it records for tests as they come. Prints the client's resident memory after
// the scan and after every STEP finished uploads (the simulator's beside it), then the memory
// after all of them against the memory after the first 1,000 (the bar: within 1.2 times), with
// the load average before and after (other work on the machine shares its caches and cores).
//
//   bench_upload_soak [VIDEOS] [STEP]        (default 5000 and 500)
#include "app/appFixture.h"
#include "benchFigures.h"
#include "model/keychainStore.h"
#include "model/localStore.h"
#include "upload/parallelUploadEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QSslCertificate>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

using namespace quillmer;
using namespace quillmer::test;

namespace {

// Resident memory of a process in MiB (VmRSS); this one's by default.
double residentMiB(const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The text the tasks' logs hold, in MiB (UTF-16), and their entries.
std::pair<double, qsizetype> taskLogText(const AppModel& model)
{
    qsizetype chars = 0;
    qsizetype entries = 0;
    for (const SyncTask& task : model.tasks()) {
        entries += task.logs.size();
        for (const TaskLogEntry& e : task.logs)
            chars += e.message.size() + e.code.size() + e.params.value_or(QString()).size()
                + e.curl.value_or(QString()).size() + e.stage.value_or(QString()).size();
    }
    return {chars * 2.0 / (1 << 20), entries};
}

int finishedUploads(const AppModel& model)
{
    int n = 0;
    for (const SyncTask& task : model.tasks()) {
        if (task.status == SyncTaskStatus::success)
            ++n;
    }
    return n;
}

// The account the client signs in with: the simulator's demo account, uploading straight to the
// node.
peer::ControlPlane::Account soakAccount()
{
    peer::ControlPlane::Account account = peer::ControlPlane::demoAccount();
    account.profile.upload.direct_upload = true;
    return account;
}

// The simulator's process: serves the control plane and the node inbox on loopback, keeping the
// uploads below `nodeDir`, and prints one JSON line (base URL, certificate, a token) for
// the client. It drops what it records for tests every 500 ms and ends with its parent.
int runSimulator(const QString& nodeDir)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    peer::PeerServer server;
    peer::NodeInboxPeer::listenWithPlainBeside(server);
    peer::ControlPlane plane(server);
    plane.addAccount(soakAccount());
    peer::NodeInboxPeer node(server, nodeDir);
    QTimer forget;
    QObject::connect(&forget, &QTimer::timeout, [&] {
        server.clearRequests();
        plane.forgetRecorded();
    });
    forget.start(500);
    const QJsonObject hello{{QStringLiteral("baseUrl"), server.baseUrl()},
                            {QStringLiteral("certificate"), QString::fromLatin1(server.identity().certificatePem())},
                            {QStringLiteral("token"), plane.issueToken(QStringLiteral("demo"))}};
    std::printf("%s\n", QJsonDocument(hello).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    server.stop();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    if (argc > 2 && qstrcmp(argv[1], "--simulator") == 0)
        return runSimulator(QString::fromLocal8Bit(argv[2]));
    const int videos = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int step = argc > 2 ? std::atoi(argv[2]) : 500;
    std::printf("# upload_soak: %d videos of 64-512 KiB, every other one with a cover; load before: %s\n", videos,
                qPrintable(bench::loadAverage()));

    // The fixture gives the private directory and the client's environment; its own simulator
    // stays idle.
    AppFixture f;
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--simulator"), f.dir.filePath(QStringLiteral("simulator-node"))});
    if (!simulator.waitForStarted() || !simulator.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const QJsonObject hello = QJsonDocument::fromJson(simulator.readLine()).object();
    const QString simulatorPid = QString::number(simulator.processId());
    const QString baseUrl = hello.value(QStringLiteral("baseUrl")).toString();
    {
        f.defaults().setString(QStringLiteral("apiBaseURL"), baseUrl);
        f.credentials.items.insert(KeychainStore::accessTokenAccount, hello.value(QStringLiteral("token")).toString());
        LocalStore store(f.defaults());
        store.saveAccount(soakAccount().profile.account);
        store.saveProfile(soakAccount().profile);
    }
    const SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    for (int i = 0; i < videos; ++i) {
        const QString base = QStringLiteral("Videos/ep%1").arg(i, 5, 10, QChar(u'0'));
        f.writeFile(base + QStringLiteral(".mp4"), (64 + (i * 37) % 449) * 1024, i + 1);
        if (i % 2 == 0)
            f.writeFile(base + QStringLiteral(".jpg"), 20 * 1024, -i - 1);
    }
    const double beforeModel = residentMiB();
    AppEnvironment env = f.environment();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(QSslCertificate(hello.value(QStringLiteral("certificate")).toString().toLatin1()));
    env.controlPlaneTls = tls;
    auto owned = std::make_unique<AppModel>(env);
    AppModel& model = *owned;
    model.scanFolder(model.folders().first());
    if (!waitUntil([&] { return int(model.tasks().size()) >= videos; }, 600000)) {
        std::fprintf(stderr, "the scan queued %d of %d videos\n", int(model.tasks().size()), videos);
        return 1;
    }
    std::printf("upload_soak_rss stage=scanned uploads=0 rss=%.1f unit=MiB (before the model: %.1f)\n", residentMiB(),
                beforeModel);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    double after1000 = 0;
    double last = 0;
    int done = 0;
    for (int mark = step; mark <= videos; mark += step) {
        if (!waitUntil([&] { return (done = finishedUploads(model)) >= mark; }, 3'600'000)) {
            std::fprintf(stderr, "only %d uploads finished\n", done);
            return 1;
        }
        // Read once the settings writer has ended its write (it gives its encoding's pages back
        // after each), so the figure is the client's memory rather than a write's buffers.
        f.defaults().waitForWrites();
        last = residentMiB();
        if (mark == 1000 || (after1000 == 0 && mark > 1000))
            after1000 = last;
        const auto [logMiB, logEntries] = taskLogText(model);
        std::printf("upload_soak_rss uploads=%d rss=%.1f unit=MiB (task logs: %lld entries, %.1f MiB of text; ledger "
                    "%lld records; simulator %.1f MiB; %.0f s; load %s)\n",
                    mark, last, qint64(logEntries), logMiB, qint64(model.uploadRecords().size()),
                    residentMiB(simulatorPid), clock.elapsed() / 1000.0, qPrintable(bench::loadAverage()));
        std::fflush(stdout);
    }
    if (after1000 > 0)
        std::printf("upload_soak_rss_ratio ours=%.2f ref=1.20 unit=x (rss after %d uploads %.1f MiB over after 1000 "
                    "%.1f MiB)\n",
                    last / after1000, videos, last, after1000);
    std::printf("# upload_soak: load after: %s\n", qPrintable(bench::loadAverage()));
    owned.reset();
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}
