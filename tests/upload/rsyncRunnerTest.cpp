/*
 * Runs the rsync runner first with small shell scripts in place of rsync and then with the real
 * program over ssh. The scripts give exact control over arguments, output timing, exit status and
 * signal handling; the real runs show that files arrive intact and that a stopped copy can be
 * continued. A run is a coroutine that the helpers await to its end, gathering the exit status and
 * the reported byte counts. Tests end a run early through the stop callback, which the runner asks
 * repeatedly.
 */
#include "upload/rsyncRunner.h"

#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "support/testData.h"
#include "support/throwawaySshd.h"

#include <QFile>
#include <QFileInfo>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillmer {
using quillmer::test::randomBytes;
using quillmer::test::sha256sum;

namespace {

using test::TempDir;

// A stand-in for rsync: a shell script written into the test's directory.
QString writeScript(const TempDir& dir, const QString& body)
{
    const QString path = dir.write(QStringLiteral("fake-rsync"), ("#!/bin/sh\n" + body).toUtf8());
    // Replaces the whole permission set; without the execute bit the script could not be started.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The exit status of a run and the byte counts in the order they were reported.
struct Outcome {
    int status = 0;
    QList<qint64> progress;
};

// Drives the event loop until the run ends. An exception from the run comes out of here, which the
// StartError test relies on.
int runAndWait(const RsyncRunner::Job& job, std::function<void(qint64)> onProgress, std::function<bool()> shouldStop)
{
    return test::await(RsyncRunner::run(job, std::move(onProgress), std::move(shouldStop)));
}

Outcome runToEnd(
    const RsyncRunner::Job& job, std::function<bool()> shouldStop = [] { return false; })
{
    Outcome outcome;
    // The callback may refer to the local outcome because the run is over before this function
    // returns.
    outcome.status = runAndWait(
        job, [&outcome](qint64 bytes) { outcome.progress.append(bytes); }, std::move(shouldStop));
    return outcome;
}

TEST(RsyncRunnerTest, BandwidthLimitIsWholeKibibytesAndAtLeastOne)
{
    // The limit is divided by 1024 and rounded down, so 2047 gives 1 and 1048575 gives 1023.
    // Values from 1 to 1023 would become 0, which rsync takes as unlimited, so they are raised to
    // 1. Zero and negative limits give no option at all.
    const struct {
        qint64 bps;
        std::optional<qint64> kib;
    } cases[] = {{0, std::nullopt}, {-5, std::nullopt}, {1, 1},          {1023, 1},
                 {1024, 1},         {2047, 1},          {1048575, 1023}, {1048576, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(RsyncRunner::bandwidthLimitKiB(c.bps), c.kib) << c.bps;
}

TEST(RsyncRunnerTest, StartsRsyncWithExactlyTheseArguments)
{
    TempDir dir;
    const QString argsFile = dir.filePath(QStringLiteral("args"));
    RsyncRunner::Job job;
    // The script writes one argument per line. The local path contains a space, so it comes back
    // as a single line only if it was passed as one argument.
    job.program = writeScript(dir, QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n").arg(argsFile));
    job.localPath = QStringLiteral("/media/videos/第1集 final.mp4");
    job.destination = QStringLiteral("vezerore@node.example:/srv/in/abc.part");
    job.port = 2222;

    const QString ssh = QStringLiteral(
        "ssh -p 2222 -o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10");
    // The ssh command is one argument after -e; rsync splits it into words itself.
    const QStringList common{QStringLiteral("-e"),
                             ssh,
                             QStringLiteral("--partial"),
                             QStringLiteral("--inplace"),
                             QStringLiteral("--append-verify"),
                             QStringLiteral("--info=progress2")};
    const QStringList ends{job.localPath, job.destination};

    // No limit leaves the option out, 1000 is raised to 1 and 1048575 is rounded down to 1023. The
    // option sits between the fixed options and the two paths.
    for (const auto& [limit, bwlimit] : {std::pair<qint64, QString>{0, {}},
                                         {1000, QStringLiteral("--bwlimit=1")},
                                         {1048575, QStringLiteral("--bwlimit=1023")}}) {
        job.speedLimitBps = limit;
        ASSERT_EQ(runToEnd(job).status, 0);
        QFile file(argsFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList seen = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(seen, common + (bwlimit.isEmpty() ? QStringList{} : QStringList{bwlimit}) + ends) << limit;
    }
}

TEST(RsyncRunnerTest, ReportsProgressRecordsSplitAcrossReadsAndReturnsTheExitStatus)
{
    TempDir dir;
    RsyncRunner::Job job;
    // The pauses make the pieces arrive in separate reads: "1,0" and "00" have to be joined to
    // 1000. The exit status 23 must come through unchanged.
    job.program = writeScript(dir,
                              QStringLiteral("printf '\\r      1,0'\n"
                                             "sleep 0.3\n"
                                             "printf '00  10%%  1.00kB/s  0:00:01\\r'\n"
                                             "sleep 0.3\n"
                                             "printf '      2,000  20%%  1.00kB/s  0:00:01\\r\\n'\n"
                                             "exit 23\n"));
    const Outcome outcome = runToEnd(job);
    EXPECT_EQ(outcome.status, 23);
    EXPECT_EQ(outcome.progress, (QList<qint64>{1000, 2000}));
}

TEST(RsyncRunnerTest, TerminatesRsyncOnceTheStopCheckSaysSo)
{
    TempDir dir;
    RsyncRunner::Job job;
    // With exec, sleep takes over the shell's process, so the signal reaches it directly and no
    // child is left behind.
    job.program = writeScript(dir, QStringLiteral("exec sleep 20\n"));
    int asked = 0;
    // The first check lets the run go on and the second stops it. The count staying at 2 shows
    // that the runner does not ask again after that.
    const Outcome outcome = runToEnd(job, [&asked] { return ++asked >= 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_NE(outcome.status, 0); // sleep would have ended with 0
}

TEST(RsyncRunnerTest, KillsAnRsyncThatIgnoresTermination)
{
    TempDir dir;
    RsyncRunner::Job job;
    // An ignored signal stays ignored across exec, so sleep ignores SIGTERM as well.
    job.program = writeScript(dir, QStringLiteral("trap '' TERM\nexec sleep 20\n"));
    job.killGrace = std::chrono::milliseconds(300);
    // Stopped at the second check, once the script ignores SIGTERM; sleep would end with 0 after
    // 20 s, so -1 (killed by a signal) shows the SIGKILL.
    int asked = 0;
    EXPECT_EQ(runToEnd(job, [&asked] { return ++asked >= 2; }).status, -1);
}

TEST(RsyncRunnerTest, ThrowsWhenRsyncCannotBeStarted)
{
    TempDir dir;
    RsyncRunner::Job job;
    job.program = dir.filePath(QStringLiteral("missing-rsync"));
    EXPECT_FALSE(RsyncRunner::isExecutable(job.program));
    EXPECT_THROW(runToEnd(job), RsyncRunner::StartError);

    // This file exists but lacks the execute bit. A directory usually has that bit, so looking at
    // permissions alone would not be enough to refuse it.
    const QString notExecutable = dir.write(QStringLiteral("plain"), "#!/bin/sh\n");
    EXPECT_FALSE(RsyncRunner::isExecutable(notExecutable));
    EXPECT_FALSE(RsyncRunner::isExecutable(dir.path()));
    EXPECT_TRUE(RsyncRunner::isExecutable(RsyncRunner::defaultProgram));
}

// The real rsync over ssh to a throwaway sshd on loopback.
class RsyncOverSshTest : public ::testing::Test {
protected:
    // Leaves the program at its default, so these tests need a real rsync on the machine.
    RsyncRunner::Job jobFor(const QString& localPath, const QString& remotePath) const
    {
        RsyncRunner::Job job;
        job.localPath = localPath;
        job.destination = sshd.user() + QStringLiteral("@127.0.0.1:") + remotePath;
        job.port = sshd.port();
        return job;
    }

    test::ThrowawaySshd sshd;
    // Must follow sshd, whose wrapper directory it takes. The runner calls ssh by its bare name,
    // so the search path decides which one is started.
    test::PathPrefix path{sshd.sshWrapperDir()};
    TempDir local;
};

TEST_F(RsyncOverSshTest, StagesTheFileIntactAndReportsItsProgress)
{
    // The odd 17 bytes keep the size off a round block boundary; the last progress value must
    // still match it exactly.
    const qsizetype size = 3 * 1024 * 1024 + 17;
    const QString source = local.write(QStringLiteral("视频 1.mp4"), randomBytes(size));
    const QString staged = sshd.dataDir() + QStringLiteral("/staged.part");

    const Outcome outcome = runToEnd(jobFor(source, staged));

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(sha256sum(staged), sha256sum(source));
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_EQ(outcome.progress.last(), size);
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
}

TEST_F(RsyncOverSshTest, ContinuesAPartialCopyAfterTermination)
{
    const qsizetype size = 4 * 1024 * 1024;
    const QString source = local.write(QStringLiteral("big.mp4"), randomBytes(size));
    const QString staged = sshd.dataDir() + QStringLiteral("/big.part");

    // Slowed to 512 KiB/s and stopped once rsync reported a quarter of a mebibyte.
    RsyncRunner::Job slow = jobFor(source, staged);
    // At this rate 4 MiB takes about 8 s, so stopping at 256 KiB leaves most of the file missing.
    slow.speedLimitBps = 512 * 1024;
    qint64 reported = 0;
    const int stopped = runAndWait(
        slow, [&reported](qint64 bytes) { reported = bytes; }, [&reported] { return reported >= 256 * 1024; });
    EXPECT_NE(stopped, 0);
    // With --inplace the bytes go straight into the target file, so its size shows how far the
    // copy got. The bounds prove that it had started and was really cut short.
    const qint64 partial = QFileInfo(staged).size();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, size);

    // The same target is used again: --append-verify sends the missing end and includes the bytes
    // already there in its check.
    const Outcome resumed = runToEnd(jobFor(source, staged));
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(sha256sum(staged), sha256sum(source));
}

TEST_F(RsyncOverSshTest, FailsWithANonZeroStatusWhenSshdIsDown)
{
    const QString source = local.write(QStringLiteral("a.mp4"), randomBytes(4096));
    sshd.stop();
    const Outcome outcome = runToEnd(jobFor(source, sshd.dataDir() + QStringLiteral("/a.part")));
    EXPECT_NE(outcome.status, 0);
    EXPECT_FALSE(QFile::exists(sshd.dataDir() + QStringLiteral("/a.part")));
}

} // namespace
} // namespace quillmer
