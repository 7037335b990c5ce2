// Quitting the client while its config folder (the settings file and the preference files'
// property list) is on a mount that stopped answering, with writes to it under way: through the
// model's end and the client's own quit sequence. Each quit is a child process of its own (this
// program with --client), several at a time. The executable has its own entry point for that.
#include "app/appFixture.h"
#include "quitClient.h"
#include "shell/quitSequence.h"
#include "support/stalledMount.h"
#include "support/tempDir.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace quillmer {
namespace {

using test::now;
using Outcome = test::QuitOutcome;

void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The client: a model whose config folder is `<mount>/config-<i>` (read while the mount still
// answers). Says "ready" once the model has started; once the file `go` exists (the mount is
// held by then), commits a base URL, which the settings file and the preference files' property
// list are to hold, and a moment later says "quit" and the time and quits as the user quits. Says "returned" when the quit sequence returns.
int client(char** argv)
{
    int argc = 1;
    QApplication app(argc, argv);
    QuitSequence::install();
    const QString mount = QString::fromLocal8Bit(argv[2]);
    const QString config = mount + QStringLiteral("/config-") + QString::fromLocal8Bit(argv[3]);
    const QString go = QString::fromLocal8Bit(argv[4]);
    int exitCode = 0;
    {
        test::AppFixture f;
        f.roots.configHome = config;
        f.defaultsPath = config + QStringLiteral("/quillmer/defaults.json");
        AppModel& model = f.makeModel();
        enum class Step { starting, ready } step = Step::starting;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            switch (step) {
            case Step::starting:
                if (!model.isRestoringSession()) {
                    step = Step::ready;
                    say("ready");
                }
                return;
            case Step::ready:
                if (QFile::exists(go)) {
                    poll.stop();
                    model.commitAPIBaseURL(f.server.baseUrl());
                    // The writes cannot end while the mount is held; they are under way, or
                    // waiting behind another client's call to the same folder.
                    QTimer::singleShot(100, &app, [] {
                        say("quit " + QByteArray::number(now()));
                        QCoreApplication::quit();
                    });
                }
                return;
            }
        });
        poll.start(10);
        exitCode = app.exec();
        // As the shell's end ends it.
        f.endModel();
        QuitSequence::finish(exitCode, f.defaults());
    }
    say("returned");
    return exitCode;
}

// `count` clients at once on the mount, which is held once all have started and let go once all
// have ended their main threads (so that they can finish exiting).
std::vector<Outcome> runClients(int count, test::StalledMount& mount, const test::TempDir& dir, bool* heldTooLong)
{
    const QString go = dir.filePath(QStringLiteral("go"));
    QFile::remove(go);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A write left running at the quit is not freed, by design; the clients' own scratch folders
    // go with this test's.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment);
        processes.back()->start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--client"), mount.point(), QString::number(i), go});
    }
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return std::all_of(processes.begin(), processes.end(), [](const std::unique_ptr<QProcess>& p) {
                return p->state() == QProcess::NotRunning || p->peek(64).contains("ready");
            });
        },
        60000));
    mount.hold();
    QFile(go).open(QIODevice::WriteOnly);
    static_cast<void>(QTest::qWaitFor(
        [&] {
            bool all = true;
            for (size_t i = 0; i < processes.size(); ++i) {
                if (outcomes[i].exitedAt < 0 && test::exited(*processes[i]))
                    outcomes[i].exitedAt = now();
                all = all && outcomes[i].exitedAt >= 0;
            }
            return all;
        },
        60000));
    *heldTooLong = mount.heldTooLong();
    mount.release();
    for (size_t i = 0; i < processes.size(); ++i)
        test::collect(*processes[i], outcomes[i]);
    return outcomes;
}

// Every client ends by itself with its exit code within 2 s of its quit (the quit's deadline and
// a margin), without waiting for the writes held on the mount and without its exit handlers.
TEST(QuitWithSettingsOnASilentMount, EndsWithinTheDeadline)
{
    test::TempDir dir;
    test::StalledMount mount(dir.filePath(QStringLiteral("stall")));
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    const int count = std::clamp(QThread::idealThreadCount(), 2, 8);
    bool heldTooLong = false;
    const std::vector<Outcome> outcomes = runClients(count, mount, dir, &heldTooLong);
    EXPECT_FALSE(heldTooLong);
    int failed = 0;
    std::string first;
    for (const Outcome& o : outcomes) {
        const bool good = o.ended && o.exitStatus == QProcess::NormalExit && o.exitCode == 0 && o.quitMs >= 0
            && o.quitMs < 2000 && !o.out.contains("returned") && !o.err.contains("AddressSanitizer")
            && !o.err.contains("runtime error");
        if (!good && failed++ == 0)
            first = test::describe(o);
    }
    EXPECT_EQ(failed, 0) << "of " << count << "; the first:\n" << first;
}

} // namespace
} // namespace quillmer

int main(int argc, char** argv)
{
    if (argc > 4 && QByteArray(argv[1]) == "--client")
        return quillmer::client(argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
