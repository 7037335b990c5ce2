// Quitting the client while node event streams are open to a node that never answers, with Qt's
// global pool busy: through the client's own quit sequence. Each quit is a child process of its
// own (this program with --client), several at a time. The executable has its own entry point.
#include "node/eventStreamReader.h"
#include "platform/defaults.h"
#include "quitClient.h"
#include "shell/quitSequence.h"
#include "support/tempDir.h"

#include <QApplication>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace quillmer {
namespace {

using test::now;
using Outcome = test::QuitOutcome;

// The client: Qt's global pool of one thread, held by a long job (as a transport probe or a cover
// upload holds it), and two event streams connected to a node that takes the connection and
// never says a word: one whose reader goes as the quit begins, one whose reader is kept by work
// that never resumes. Says "quit" and the time as it asks the event loop to quit, and "returned"
// when the quit sequence returns.
int client(char** argv)
{
    int argc = 1;
    QApplication app(argc, argv);
    QuitSequence::install();
    Defaults defaults(QString::fromLocal8Bit(argv[2]));

    QThreadPool::globalInstance()->setMaxThreadCount(1);
    auto* held = new QSemaphore;
    QThreadPool::globalInstance()->start([held] { held->tryAcquire(1, 30000); });

    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost))
        return 90;
    int connected = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &app, [&] {
        while (silent.nextPendingConnection())
            ++connected;
    });
    EventStreamReader::Request request;
    request.url =
        QUrl(QStringLiteral("https://127.0.0.1:%1/v1/mac-inbox/sessions/s-1/events").arg(silent.serverPort()));
    request.headers = {{QStringLiteral("Accept"), QStringLiteral("text/event-stream")}};
    request.checkCertificate = [](const QString&) {};
    request.limits = {3600, 3600};
    new EventStreamReader(request);
    auto going = std::make_unique<EventStreamReader>(request);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (connected < 2)
            return;
        poll.stop();
        going.reset();
        std::printf("quit %lld\n", now());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    poll.start(10);
    const int exitCode = app.exec();
    QuitSequence::finish(exitCode, defaults);
    std::printf("returned\n");
    std::fflush(stdout);
    return exitCode;
}

// `count` clients, as many at once as the machine has cores (at least two, at most eight).
std::vector<Outcome> runClients(int count, const QString& settings)
{
    std::vector<Outcome> outcomes;
    const int atOnce = std::clamp(QThread::idealThreadCount(), 2, 8);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The reader kept by work that never resumes is not freed, by design.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    for (int first = 0; first < count; first += atOnce) {
        const int batch = std::min(atOnce, count - first);
        std::vector<std::unique_ptr<QProcess>> processes;
        std::vector<qint64> endedAt(size_t(batch), -1);
        for (int i = 0; i < batch; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(environment);
            processes.back()->start(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--client"), settings.arg(first + i)});
        }
        static_cast<void>(QTest::qWaitFor(
            [&] {
                bool all = true;
                for (int i = 0; i < batch; ++i) {
                    if (endedAt[size_t(i)] < 0 && processes[size_t(i)]->state() == QProcess::NotRunning)
                        endedAt[size_t(i)] = now();
                    all = all && endedAt[size_t(i)] >= 0;
                }
                return all;
            },
            60000));
        for (int i = 0; i < batch; ++i) {
            QProcess& process = *processes[size_t(i)];
            Outcome o;
            o.ended = endedAt[size_t(i)] >= 0;
            if (!o.ended) {
                process.kill();
                process.waitForFinished();
            }
            o.out = process.readAllStandardOutput();
            o.err = process.readAllStandardError();
            o.exitCode = process.exitCode();
            o.exitStatus = process.exitStatus();
            const qsizetype quit = o.out.indexOf("quit ");
            if (quit >= 0 && o.ended)
                o.quitMs = endedAt[size_t(i)] - o.out.mid(quit + 5, o.out.indexOf('\n', quit) - quit - 5).toLongLong();
            outcomes.push_back(std::move(o));
        }
    }
    return outcomes;
}

// Every quit ends by itself with the client's exit code within 2 s of the quit (the quit's
// deadline and a margin): nothing drops a reader's thread while it runs, which would abort.
TEST(QuitWithOpenStreams, TwentyQuitsWithTheGlobalPoolBusyEndWithTheExitCode)
{
    test::TempDir dir;
    constexpr int runs = 20;
    const std::vector<Outcome> outcomes = runClients(runs, dir.filePath(QStringLiteral("defaults-%1.json")));
    int failed = 0;
    std::string first;
    for (const Outcome& o : outcomes) {
        const bool good = o.ended && o.exitStatus == QProcess::NormalExit && o.exitCode == 0 && o.quitMs >= 0
            && o.quitMs < 2000 && !o.err.contains("AddressSanitizer") && !o.err.contains("terminate");
        if (!good && failed++ == 0)
            first = test::describe(o);
    }
    EXPECT_EQ(failed, 0) << "of " << runs << "; the first:\n" << first;
}

} // namespace
} // namespace quillmer

int main(int argc, char** argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--client")
        return quillmer::client(argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
