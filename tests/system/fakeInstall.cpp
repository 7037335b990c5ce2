/*
 * Builds a pretend installation and update images for it, and runs live processes under chosen
 * names. The installed program and the one in the image are scripts that write their own path to
 * the same marker file; the installed one puts "old" before it, so the text from waitForLaunch
 * tells which of them ran. NamedProcess runs a renamed copy of sleep, which a test can look up by
 * name and end at will.
 */
#include "fakeInstall.h"

#include "system/appUpdateService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/types.h>

namespace quillmer::test {
namespace {

// Creates missing parent folders, so callers can write nested paths directly. An empty mode leaves
// the default permissions, and a short write throws just as a failed open does.
void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    if (mode)
        QFile::setPermissions(path, mode);
}

// Mode 0750. It is also set on the application directory, where the execute bit is what allows
// entering it.
const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup;

QByteArray readAll(const QString& path)
{
    // A file that is missing or cannot be opened reads as empty, so installedVersion and
    // waitForLaunch then return an empty string.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeInstall::FakeInstall(const QString& root, const QString& dir, const QString& name)
    : appDir(root + u'/' + dir)
    , executableName(name)
    , launchMarker(root + QStringLiteral("-launched.txt"))
{
    // Started again after an update that failed, it says so in the marker.
    writeFile(appDir + u'/' + name,
              "#!/bin/bash\nprintf 'old %s' \"$0\" > " + AppUpdateService::shellQuoted(launchMarker).toUtf8() + "\n",
              executable);
    writeFile(appDir + QStringLiteral("/version.txt"), "old");
    // The image has no such file, so its absence afterwards shows that the tree was replaced and
    // not merely written over.
    writeFile(appDir + QStringLiteral("/old-only.txt"), "gone after the update");
    QFile::setPermissions(appDir, executable);
}

void FakeInstall::writeImage(const QString& path, const QString& top,
                             const std::function<void(const QString& tree)>& alter) const
{
    QTemporaryDir staging;
    const QString tree = staging.filePath(top);
    const QByteArray program = "#!/bin/bash\nprintf '%s' \"$0\" > "
        + AppUpdateService::shellQuoted(launchMarker).toUtf8() + "\n";
    writeFile(tree + u'/' + executableName, program, executable);
    writeFile(tree + QStringLiteral("/version.txt"), "new");
    writeFile(tree + QStringLiteral("/lib/data.bin"), QByteArray(100000, 'd'));
    // A link within the tree, as shared libraries have them, is fine.
    QFile::link(QStringLiteral("data.bin"), tree + QStringLiteral("/lib/data.link"));
    // Runs once the normal tree is complete and before it is packed, so a test can add, change or
    // remove anything in the image.
    if (alter)
        alter(tree);
    QProcess tar;
    // With -C the archive's entries start at top instead of carrying the staging path. The wait
    // below must come before the return, which deletes the staging directory.
    tar.start(QStringLiteral("/usr/bin/tar"),
              {QStringLiteral("-czf"), path, QStringLiteral("-C"), staging.path(), top});
    if (!tar.waitForFinished() || tar.exitCode() != 0)
        throw std::runtime_error("tar failed: " + tar.readAllStandardError().toStdString());
}

QString FakeInstall::installedVersion() const
{
    return QString::fromUtf8(readAll(appDir + QStringLiteral("/version.txt")));
}

QString FakeInstall::waitForLaunch(int seconds) const
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!QFile::exists(launchMarker) && !deadline.hasExpired())
        QThread::msleep(50);
    // The script's redirection creates the marker before printf fills it, so the text gets a
    // moment to arrive.
    QThread::msleep(50);
    return QString::fromUtf8(readAll(launchMarker));
}

NamedProcess::NamedProcess(const QString& folder, const QString& name)
{
    const QString copy = folder + u'/' + name;
    QDir().mkpath(folder);
    // QFile::copy refuses to overwrite, so a copy left from before has to go first.
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral("/usr/bin/sleep"), copy))
        throw std::runtime_error("cannot copy sleep");
    QFile::setPermissions(copy, executable);
    QProcess process;
    process.setProgram(copy);
    // The process ends by itself after a minute even if stop() is never reached.
    process.setArguments({QStringLiteral("60")});
    if (!process.startDetached(&m_pid))
        throw std::runtime_error("cannot start " + name.toStdString());
    // Wait until the process runs under its own name, not the forking parent's.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QProcess pgrep;
        // With -x the whole name must match, so a longer name that merely contains this one does
        // not count.
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-x"), name});
        pgrep.waitForFinished();
        if (pgrep.exitCode() == 0)
            break;
        QThread::msleep(20);
    }
}

NamedProcess::~NamedProcess()
{
    stop();
}

void NamedProcess::stop()
{
    // kill with pid 0 would signal the test's own process group. Resetting m_pid below makes a
    // second stop(), such as the destructor's, do nothing.
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGKILL);
    m_pid = 0;
}

QString uniqueProcessName()
{
    static int counter = 0;
    // Linux keeps only 15 characters of a process name. The prefix, at most six pid digits and the
    // x take 10, leaving five for the counter: pid 1234567 gives qmt234567x1 first.
    return QStringLiteral("qmt%1x%2").arg(QCoreApplication::applicationPid() % 1000000).arg(++counter);
}

} // namespace quillmer::test
