/*
 * Runs the update script that AppUpdateService generates against a throwaway installed client and
 * checks what is left on disk afterwards. The InstallScript fixture points an UpdateEnvironment at
 * that install; a test may then swap the image or a path in the environment, runs the script
 * through bash, and reads the installed version, the folder around it, the log and the launch
 * marker. Environment changes have to come before writeScript(), because the paths are fixed in
 * the script text at that moment. The ApplyAndRelaunch tests go through applyAndRelaunch()
 * instead, where the script runs detached and the tests poll for its effects.
 */
#include "fakeInstall.h"

#include "support/tempDir.h"
#include "system/appUpdateService.h"
#include "system/updateError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

namespace quillmer::test {
namespace {

// The generated install script run for real by bash against a client installed in a
// temporary folder.
class InstallScript : public ::testing::Test {
protected:
    // Ties the environment to the install made by the member initialisers and packs a good image.
    // A test that needs another image overwrites the same path before it calls run().
    void SetUp() override
    {
        environment.appDir = install.appDir;
        environment.executableName = install.executableName;
        environment.stateHome = temp.filePath(QStringLiteral("state"));
        environment.tempDir = temp.path();
        environment.exchangeTool = QStringLiteral(QUILLMER_TEST_EXCHANGE_TOOL);
        install.writeImage(image);
    }

    // Writes the script and runs it with bash; returns bash's exit status.
    int run(int timeoutSeconds = 90)
    {
        // The script is generated anew on each call, so changes a test made to `environment` or to
        // the image are in place when bash starts. A run that outlasts the timeout gives -1, which
        // cannot be mistaken for the script's own 0 or 1.
        writeScript();
        QProcess bash;
        bash.start(QStringLiteral("/bin/bash"), {scriptPath});
        if (!bash.waitForFinished(timeoutSeconds * 1000))
            return -1;
        return bash.exitCode();
    }

    // Returns void because ASSERT_TRUE leaves the function it stands in with a plain return. The
    // file needs no execute bit, as bash is handed its path, and it is closed when `file` goes out
    // of scope, before a caller starts bash.
    void writeScript()
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AppUpdateService::installScript(image, scriptPath, environment).toUtf8());
    }

    // Gives an empty string when the log cannot be opened, so it can be streamed into a failure
    // message even if the script stopped before logging.
    QString log() const
    {
        QFile file(environment.updateLogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Everything beside the installed directory: a staged or set-aside copy must not stay.
    QStringList besideApp() const
    {
        // QDir::Hidden is needed to see leftovers whose names begin with a dot. After a tidy run
        // the list holds the single entry "quillmer".
        return QDir(QFileInfo(install.appDir).absolutePath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Members are initialised in this order: the install, the image and the script path take their
    // places from `temp`, so it must stay first. It is also destroyed last, after everything that
    // refers to its folder.
    TempDir temp;
    // The program gets a unique process name because the script waits while a process of that name
    // runs; a shared name would let another test hold this one up.
    FakeInstall install{temp.filePath(QStringLiteral("opt")), QStringLiteral("quillmer"), uniqueProcessName()};
    QString image = temp.filePath(QStringLiteral("quillmer-2.1.0-update.tar.gz"));
    QString scriptPath = temp.filePath(QStringLiteral("quillmer_apply_update_test.sh"));
    UpdateEnvironment environment;
};

// The full successful path: the old tree is replaced rather than merged, the outer folder keeps
// its attributes, the temporary files go, and the new program is started.
TEST_F(InstallScript, SwapsTheNewTreeInAndRelaunchesIt)
{
    const uint ownerBefore = QFileInfo(install.appDir).ownerId();
    ASSERT_EQ(run(), 0) << log().toStdString();

    EXPECT_EQ(install.installedVersion(), QStringLiteral("new"));
    EXPECT_TRUE(QFile::exists(install.appDir + QStringLiteral("/lib/data.bin")));
    // This file belongs to the old install and is not in the image, so its absence shows that the
    // new tree was not unpacked over the old one.
    EXPECT_FALSE(QFile::exists(install.appDir + QStringLiteral("/old-only.txt")));
    // The outer folder keeps its mode (0750 here, not the image's 0755) and owner.
    struct stat app {};
    ASSERT_EQ(::stat(QFile::encodeName(install.appDir).constData(), &app), 0);
    // The mask 07777 drops the file type bits from st_mode and keeps the permission, setuid,
    // setgid and sticky bits, so a folder with rwxr-x--- compares equal to 0750.
    EXPECT_EQ(app.st_mode & 07777, 0750u) << std::oct << app.st_mode;
    EXPECT_EQ(app.st_uid, ownerBefore);
    EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")});
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_FALSE(QFile::exists(scriptPath));

    const QString text = log();
    EXPECT_TRUE(
        text.contains(QStringLiteral(" apply update start app=") + install.appDir + QStringLiteral(" dmg=") + image))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" apply update done"))) << text.toStdString();
    // The new program writes its bare path while the old one puts "old " in front, so equality
    // here proves which of the two was started and from where.
    EXPECT_EQ(install.waitForLaunch(10), install.appDir + u'/' + install.executableName);
}

// An archive that unpacks well but has another top folder. The script must exit with 1, keep both
// the install and the image, and start the old client again, since that client has already quit.
TEST_F(InstallScript, AnImageWithoutTheApplicationLeavesTheOldInstall)
{
    install.writeImage(image, QStringLiteral("something-else"));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));
    EXPECT_TRUE(QFile::exists(install.appDir + QStringLiteral("/old-only.txt")));
    EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")});
    EXPECT_TRUE(QFile::exists(image));
    EXPECT_TRUE(log().contains(QStringLiteral("ERROR: quillmer not found in image"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("apply update done")));
    EXPECT_EQ(install.waitForLaunch(10), install.oldLaunch());
}

// Images that would leave no runnable client, or one reaching outside its folder, are refused
// before anything is swapped.
TEST_F(InstallScript, RefusesHostileImagesAndKeepsTheOldInstall)
{
    // A real folder beside "opt", the target of both outward links below, so those links resolve
    // and are not refused merely for being broken.
    const QString outside = temp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    const QString program = install.executableName;
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"no program", [&](const QString& tree) { QFile::remove(tree + u'/' + program); }},
        {"program is a link",
         [&](const QString& tree) {
             // The link stays inside the tree and leads to a runnable file, yet it must be
             // refused: the program itself has to be a regular file.
             QFile::rename(tree + u'/' + program, tree + QStringLiteral("/real"));
             QFile::link(QStringLiteral("real"), tree + u'/' + program);
         }},
        {"program is a folder",
         [&](const QString& tree) {
             // Folders normally carry execute bits, so a check for executability alone would let
             // this case through.
             QFile::remove(tree + u'/' + program);
             QDir().mkpath(tree + u'/' + program);
         }},
        {"program not executable",
         [&](const QString& tree) {
             QFile::setPermissions(tree + u'/' + program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         }},
        {"absolute link out", [&](const QString& tree) { QFile::link(outside, tree + QStringLiteral("/lib/out")); }},
        {"relative link out",
         [&](const QString& tree) { QFile::link(QStringLiteral("../../../outside"), tree + QStringLiteral("/lib/up")); }},
    };
    // The rounds share one install. That works because a refused update leaves it unchanged, which
    // the checks at the end of each round confirm before the next begins. For "relative link out",
    // lib/up climbs from lib to quillmer, then to opt, then to the temporary folder, and so
    // reaches "outside".
    for (const auto& [what, alter] : cases) {
        install.writeImage(image, QStringLiteral("quillmer"), alter);
        // Without this, waitForLaunch() could return the text left by the previous round and hide
        // a client that was not started again.
        QFile::remove(install.launchMarker);
        EXPECT_EQ(run(), 1) << what << "\n" << log().toStdString();
        EXPECT_EQ(install.waitForLaunch(10), install.oldLaunch()) << what;
        EXPECT_EQ(install.installedVersion(), QStringLiteral("old")) << what;
        EXPECT_TRUE(QFile::exists(install.appDir + QStringLiteral("/old-only.txt"))) << what;
        EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")}) << what;
        EXPECT_TRUE(QFile::exists(image)) << what;
    }
    EXPECT_FALSE(log().contains(QStringLiteral("apply update done")));
}

// The top of the image being a link to a folder elsewhere is no application either.
TEST_F(InstallScript, RefusesAnImageWhoseApplicationIsALink)
{
    // The tree is moved away and a link put at its old path, so the archive's top entry has the
    // right name and, on this machine, leads to a complete client. A check that follows links
    // would accept it.
    QTemporaryDir elsewhere;
    install.writeImage(image, QStringLiteral("quillmer"), [&](const QString& tree) {
        QDir().rename(tree, elsewhere.filePath(QStringLiteral("real")));
        QFile::link(elsewhere.filePath(QStringLiteral("real")), tree);
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));
    EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")});
}

// Killed before any of its commands (power lost, the session ended), the script leaves the old
// client or the new one, whole and runnable; the next start clears what it left behind.
TEST_F(InstallScript, AKillAtAnyStepLeavesAWholeClient)
{
    writeScript();
    bool finished = false;
    int step = 1;
    // Round k kills the session just before the k-th command the trap sees. Step 1 is the `source`
    // command itself, so nothing of the script has run; later steps move the kill forward one
    // command at a time until a run gets to its end. The limit of 400 stops the loop should that
    // not happen.
    for (; !finished && step < 400; ++step) {
        // Packed again for each step, because a run that got far enough has deleted the image.
        install.writeImage(image);
        QProcess bash;
        // -T: the count goes on inside the sourced script, its functions and substitutions. The
        // script runs in a session of its own, killed whole as a power loss would stop it.
        const QString killer = QStringLiteral("set -T; n=0; trap 'n=$((n+1)); if [ $n -eq %1 ]; then kill -9 -- -$$; fi' "
                                              "DEBUG; source \"$0\"")
                                   .arg(step);
        // With `bash -c`, the argument after the command text becomes $0, which is how the killer
        // finds the script to source. $$ stays the outer bash's process id even in subshells, and
        // setsid makes that bash a group leader, so `kill -- -$$` hits the whole group.
        bash.start(QStringLiteral("setsid"), {QStringLiteral("/bin/bash"), QStringLiteral("-c"), killer, scriptPath});
        // Must be read before waiting: QProcess reports 0 once the process has ended, and `pgrep
        // -s 0` would look at pgrep's own session instead.
        const qint64 session = bash.processId();
        ASSERT_TRUE(bash.waitForFinished(60000)) << step;
        // A process killed by a signal shows up as a crash exit. The second test covers a kill
        // passed on as an exit status, 128 + 9 = 137.
        finished = bash.exitStatus() == QProcess::NormalExit && bash.exitCode() != 128 + SIGKILL;
        // The kill reaches the session's other processes a moment later; the next start of the
        // client comes after all of them are gone.
        QDeadlineTimer settled(10000);
        // pgrep exits with non-zero when nothing matches, which ends the wait. Cleaning up while a
        // process of the session still runs would race with it for the same files.
        for (;;) {
            QProcess pgrep;
            pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-s"), QString::number(session)});
            pgrep.waitForFinished();
            if (pgrep.exitCode() != 0 || settled.hasExpired())
                break;
            QThread::msleep(20);
        }
        if (finished) {
            EXPECT_EQ(bash.exitCode(), 0) << log().toStdString();
        }

        const QString version = install.installedVersion();
        // Fatal, because the later checks and the reset for the next step rely on the install
        // being one of the two known versions.
        ASSERT_TRUE(version == u"old" || version == u"new") << "step " << step << ": " << version.toStdString();
        const QString program = install.appDir + u'/' + install.executableName;
        EXPECT_TRUE(QFileInfo(program).isExecutable()) << step;
        // Each version is tied to a file that the other lacks, so a mixture of the two trees fails
        // even when version.txt reads well.
        EXPECT_EQ(QFile::exists(install.appDir + QStringLiteral("/lib/data.bin")), version == u"new") << step;
        EXPECT_EQ(QFile::exists(install.appDir + QStringLiteral("/old-only.txt")), version == u"old") << step;

        // Plays the part of the next client start. Afterwards there must be no staged or set-aside
        // tree beside the app and no quillmer_upd.* entry in the temporary folder, whichever step
        // the kill hit.
        AppUpdateService::removeInterruptedInstall(environment);
        EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")}) << step;
        EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("quillmer_upd.*")}, QDir::AllEntries).isEmpty())
            << step;
        if (version == u"new") {
            // Back to the old client for the next step.
            QDir(install.appDir).removeRecursively();
            // The program name is passed on unchanged because `environment` and the script text
            // already contain it; a fresh unique name would leave them pointing at a program that
            // does not exist.
            install = FakeInstall(temp.filePath(QStringLiteral("opt")), QStringLiteral("quillmer"), install.executableName);
        }
        // The script ends by deleting itself, so it is written again whenever a step has left none
        // to source.
        if (!QFile::exists(scriptPath))
            writeScript();
    }
    // Guards against a trap that does not fire: the first round would then finish, `step` would
    // end at 2, and the checks above would have tested no interruption.
    EXPECT_GT(step, 10) << "the script was never killed part-way";
}

TEST_F(InstallScript, AnImageThatDoesNotUnpackLeavesTheOldInstall)
{
    // Replaces the good image from SetUp() with plain text, so unpacking itself fails.
    QFile broken(image);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("this is not gzip");
    broken.close();
    // The exact status is left open: the script runs under `set -e`, where the status of the
    // failing command can become its own.
    EXPECT_NE(run(), 0);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));
    EXPECT_EQ(besideApp(), QStringList{QStringLiteral("quillmer")});
    EXPECT_TRUE(QFile::exists(image));
    EXPECT_EQ(install.waitForLaunch(10), install.oldLaunch());
}

// Whether this system's mv can exchange two paths itself (then no helper is needed).
bool mvCanExchange()
{
    // Looks for the option in mv's help text, so nothing is moved to find out. If mv cannot be
    // started the output is empty and the answer is false.
    QProcess mv;
    mv.start(QStringLiteral("mv"), {QStringLiteral("--help")});
    mv.waitForFinished();
    return mv.readAllStandardOutput().contains("--exchange");
}

// The client has quit by the time the script finds it cannot swap: it starts the old one again.
TEST_F(InstallScript, WithoutAWayToSwapStartsTheOldClientAgain)
{
    // With such an mv the missing helper would make no difference and the update would succeed.
    if (mvCanExchange())
        GTEST_SKIP() << "this system's mv exchanges by itself";
    environment.exchangeTool = temp.filePath(QStringLiteral("no-such-helper"));
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("ERROR: no way to swap directories atomically"))) << log().toStdString();
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));
    EXPECT_TRUE(QFile::exists(image));
    EXPECT_EQ(install.waitForLaunch(10), install.oldLaunch());
}

// Every file and folder of the new tree is synced before the exchange makes it the client, and
// the exchange itself after it (sync and the helper stand in with recording wrappers).
TEST_F(InstallScript, SyncsTheNewTreeBeforeTheExchange)
{
    const QString bin = temp.filePath(QStringLiteral("bin"));
    const QString record = temp.filePath(QStringLiteral("record.txt"));
    QDir().mkpath(bin);
    const auto wrapper = [&](const QString& path, const QString& what, const QString& real) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString(QStringLiteral("#!/bin/bash\nfor a in \"$@\"; do printf '%s %s\\n' ") + what
                           + QStringLiteral(" \"$a\" >> ") + AppUpdateService::shellQuoted(record)
                           + QStringLiteral("; done\nexec ") + real + QStringLiteral(" \"$@\"\n"))
                       .toUtf8());
        file.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    wrapper(bin + QStringLiteral("/sync"), QStringLiteral("sync"), QStringLiteral("/usr/bin/sync"));
    wrapper(bin + QStringLiteral("/exchange"), QStringLiteral("exchange"),
            AppUpdateService::shellQuoted(QStringLiteral(QUILLMER_TEST_EXCHANGE_TOOL)));
    environment.exchangeTool = bin + QStringLiteral("/exchange");
    writeScript();
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Putting `bin` in front makes a plain `sync` in the script resolve to the recording wrapper.
    // The exchange helper needs no such lookup, since its full path is in the environment.
    env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("/bin/bash"), {scriptPath});
    ASSERT_TRUE(bash.waitForFinished(90000));
    ASSERT_EQ(bash.exitCode(), 0) << log().toStdString();
    EXPECT_EQ(install.installedVersion(), QStringLiteral("new"));

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The exchange's first argument is the staged tree.
    const qsizetype exchange = lines.indexOf(QRegularExpression(QStringLiteral("exchange .*/quillmer\\.new\\..*")));
    // Has to be fatal: without a match the index is -1 and lines.at() below would be out of range.
    ASSERT_GE(exchange, 0) << lines.join(u'\n').toStdString();
    const QString stage = lines.at(exchange).mid(QStringLiteral("exchange ").size());
    QSet<QString> synced;
    // Stops at the exchange, so a sync that came later does not count. What is stored is the path
    // below the staged tree: "sync <stage>/lib" becomes "/lib", and the tree itself becomes the
    // empty string, the first entry looked up below.
    for (qsizetype i = 0; i < exchange; ++i) {
        if (lines.at(i).startsWith(QStringLiteral("sync ") + stage))
            synced.insert(lines.at(i).mid(QStringLiteral("sync ").size() + stage.size()));
    }
    for (const QString& entry : {QString(), QStringLiteral("/lib"), QStringLiteral("/version.txt"),
                                 QStringLiteral("/lib/data.bin"), QString(u'/' + install.executableName)})
        EXPECT_TRUE(synced.contains(entry)) << "not synced before the exchange: " << entry.toStdString();
    // Swapping two names changes the folder that holds them, so that parent folder has to be
    // synced after the exchange for the swap to be durable.
    EXPECT_TRUE(lines.mid(exchange).contains(QStringLiteral("sync ") + QFileInfo(install.appDir).absolutePath()))
        << "the exchange itself is not synced";
}

TEST_F(InstallScript, WaitsWhileTheClientStillRuns)
{
    // Runs from a folder of its own under the client's process name, so it is the name that makes
    // the script wait, not the path.
    NamedProcess client(temp.filePath(QStringLiteral("running")), install.executableName);
    writeScript();
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {scriptPath});
    ASSERT_TRUE(bash.waitForStarted());
    // A false result is the success here: bash is still waiting after 2.5 seconds, and the old
    // version must be untouched.
    EXPECT_FALSE(bash.waitForFinished(2500));
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));

    QElapsedTimer afterExit;
    // Started before stop(), so the time measured cannot come out shorter than the script's real
    // wait. The poll may notice the exit at once, which is why the bound sits just under the
    // one-second pause.
    afterExit.start();
    client.stop();
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.exitCode(), 0) << log().toStdString();
    // Half a second to notice, one more before going on.
    EXPECT_GE(afterExit.elapsed(), 900);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("new"));
}

TEST(InstallScriptText, QuotesPathsForTheShell)
{
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: 'Team' then \' then 's Apps'.
    EXPECT_EQ(AppUpdateService::shellQuoted(QStringLiteral("Team's Apps")), QStringLiteral("'Team'\\''s Apps'"));
    UpdateEnvironment environment;
    environment.appDir = QStringLiteral("/opt/quillmer");
    environment.executableName = QStringLiteral("quillmer");
    environment.stateHome = QStringLiteral("/home/u/.local/state");
    const QString script = AppUpdateService::installScript(QStringLiteral("/c/x.tar.gz"), QStringLiteral("/tmp/s.sh"),
                                                           environment);
    EXPECT_TRUE(
        script.startsWith(QStringLiteral("#!/bin/bash\nset -euo pipefail\nAPP_PATH='/opt/quillmer'\nDMG='/c/x.tar.gz'\n"
                                         "LOG='/home/u/.local/state/quillmer/quillmer-update.log'\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("\nSCRIPT='/tmp/s.sh'\n")));
    // Removing the script has to be the last line, as the lines before it still belong to the
    // running file. The `--` keeps a path from being read as an option.
    EXPECT_TRUE(script.endsWith(QStringLiteral("\nrm -f -- \"$SCRIPT\"\n")));
    // Nothing is left for the script to expand from its environment.
    EXPECT_FALSE(script.contains(QStringLiteral("XDG_")));
    EXPECT_FALSE(script.contains(QStringLiteral("HOME")));
}

// applyAndRelaunch as the client calls it: the script runs detached, with a quote, spaces and
// a dollar sign in every path, and the client is told to quit.
TEST(ApplyAndRelaunch, InstallsFromPathsWithQuotesAndSpaces)
{
    TempDir temp;
    const QString root = temp.filePath(QStringLiteral("Team's Apps/$HOME dir"));
    FakeInstall install(root, QStringLiteral("quillmer"), uniqueProcessName());
    UpdateEnvironment environment;
    environment.appDir = install.appDir;
    environment.executableName = install.executableName;
    environment.exchangeTool = QStringLiteral(QUILLMER_TEST_EXCHANGE_TOOL);
    environment.stateHome = temp.filePath(QStringLiteral("st'ate"));
    // A folder used for nothing else, so that its being empty later shows the script is gone.
    environment.tempDir = temp.filePath(QStringLiteral("tmp 'x'"));
    QDir().mkpath(environment.tempDir);
    int quits = 0;
    // Counts the request instead of ending the test process.
    environment.quit = [&] { ++quits; };
    const QString image = temp.filePath(QStringLiteral("cache 'c'/quillmer-2.1.0-update.tar.gz"));
    QDir().mkpath(QFileInfo(image).absolutePath());
    install.writeImage(image);

    // Returns while the script still works in the background, hence the waits that follow. The
    // marker comes first: once the new program has run, the swap is over and the version can be
    // read without a race.
    AppUpdateService::applyAndRelaunch(image, environment);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(install.waitForLaunch(30), install.appDir + u'/' + install.executableName);
    EXPECT_EQ(install.installedVersion(), QStringLiteral("new"));
    // The script deletes itself after the relaunch, so the marker alone does not mean that it has
    // finished.
    QDeadlineTimer deadline(10000);
    while (!QDir(environment.tempDir).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(QDir(environment.tempDir).isEmpty()) << "the script did not remove itself";
    EXPECT_FALSE(QFile::exists(image));
}

// Without a way to swap the directories the update is refused while the client still runs.
TEST(ApplyAndRelaunch, RefusesBeforeQuittingWhenNothingCanSwapTheDirectories)
{
    if (mvCanExchange())
        GTEST_SKIP() << "this system's mv exchanges by itself";
    TempDir temp;
    FakeInstall install(temp.filePath(QStringLiteral("opt")), QStringLiteral("quillmer"), uniqueProcessName());
    UpdateEnvironment environment;
    environment.appDir = install.appDir;
    environment.executableName = install.executableName;
    // Names a helper that the fake install does not contain.
    environment.exchangeTool = install.appDir + QStringLiteral("/quillmer-exchange");
    environment.stateHome = temp.filePath(QStringLiteral("state"));
    environment.tempDir = temp.filePath(QStringLiteral("scripts"));
    QDir().mkpath(environment.tempDir);
    int quits = 0;
    environment.quit = [&] { ++quits; };
    const QString image = temp.filePath(QStringLiteral("quillmer-2.1.0-update.tar.gz"));
    install.writeImage(image);
    try {
        AppUpdateService::applyAndRelaunch(image, environment);
        // ADD_FAILURE does not return, so the checks after the try block still report what the
        // unwanted update did.
        ADD_FAILURE() << "the update went ahead";
    } catch (const UpdateError& error) {
        EXPECT_TRUE(error.description().contains(environment.exchangeTool)) << error.description().toStdString();
    }
    EXPECT_EQ(quits, 0);
    // The refusal must come without leaving a script behind in the folder meant for it.
    EXPECT_TRUE(QDir(environment.tempDir).isEmpty());
    EXPECT_EQ(install.installedVersion(), QStringLiteral("old"));
}

// Only the client's own directory is replaced whole: one started from a shared folder such as
// ~/bin would take everything beside it along.
TEST(ApplyAndRelaunch, RefusesAnythingButTheClientsOwnDirectoryAndKeepsRunning)
{
    TempDir temp;
    QDir().mkpath(temp.filePath(QStringLiteral("home/bin")));
    QDir().mkpath(temp.filePath(QStringLiteral("scripts")));
    // The first path has the expected folder name but does not exist; the second exists but is
    // called "bin". Both must throw before quit is called or a script is left.
    for (const char* dir : {"not-installed/quillmer", "home/bin"}) {
        UpdateEnvironment environment;
        environment.appDir = temp.filePath(QString::fromUtf8(dir));
        environment.executableName = QStringLiteral("quillmer");
        environment.tempDir = temp.filePath(QStringLiteral("scripts"));
        int quits = 0;
        environment.quit = [&] { ++quits; };
        EXPECT_THROW(AppUpdateService::applyAndRelaunch(temp.filePath(QStringLiteral("x.tar.gz")), environment),
                     UpdateError)
            << dir;
        EXPECT_EQ(quits, 0) << dir;
        EXPECT_TRUE(QDir(environment.tempDir).isEmpty()) << dir;
    }
}

} // namespace
} // namespace quillmer::test
