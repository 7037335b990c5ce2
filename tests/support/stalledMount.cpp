/*
 * Starts stallfs as a child process and steers it through a small delay file that it rereads
 * before each call, so a test can freeze or slow the mount without remounting. hold(), release()
 * and stall() write that file under the lock of the state shared with a watchdog thread, which
 * ends a hold left standing for 20 seconds. calls() takes its counts from the log the child
 * appends to. On destruction the watchdog ends first, then the delay goes back to 0 so that
 * waiting calls can return, and then the process is awaited.
 */
#include "support/stalledMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace quillmer::test {

StalledMount::StalledMount(const QString& dir, int manyVideos, const QString& point)
    : m_point(point.isEmpty() ? dir + QStringLiteral("/mnt") : point)
    , m_delayFile(dir + QStringLiteral("/delay"))
    , m_logFile(dir + QStringLiteral("/calls.log"))
{
    const QString stallfs = QCoreApplication::applicationDirPath() + QStringLiteral("/quillmer-stallfs");
    if (!QFile::exists(QStringLiteral("/dev/fuse")) || !QFile::exists(stallfs)) {
        m_unavailable = QStringLiteral("no /dev/fuse or no quillmer-stallfs");
        return;
    }
    QDir().mkpath(m_point);
    // Must come before the start: the polling below asks the mount itself and would block on a
    // negative number left in the delay file.
    setDelay(0);
    QStringList arguments{QStringLiteral("--delay-ms=0"), QStringLiteral("--delay-file=") + m_delayFile,
                          QStringLiteral("--log-file=") + m_logFile};
    if (manyVideos > 0)
        arguments.append(QStringLiteral("--many=") + QString::number(manyVideos));
    // -f keeps stallfs in the foreground, so m_process is the process that serves the mount. The
    // zero timeouts keep the kernel from answering names and attributes from its cache, so
    // repeated requests reach stallfs and are delayed and logged.
    arguments << QStringLiteral("-f") << QStringLiteral("-o")
              << QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0") << m_point;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies takes the file system with it, so no mount outlives it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(stallfs, arguments);
    // stallfs serves a.mp4 in its root, so seeing it shows the mount is up. 1000 tries of 10 ms
    // allow about 10 seconds.
    for (int i = 0; i < 1000 && !QFile::exists(path(QStringLiteral("a.mp4"))); ++i)
        QThread::msleep(10);
    if (!QFile::exists(path(QStringLiteral("a.mp4"))))
        m_unavailable = QStringLiteral("stallfs did not mount");
    m_watchdog = std::thread([watch = m_watch, delayFile = m_delayFile] {
        std::unique_lock lock(watch->lock);
        while (!watch->ending) {
            if (!watch->held) {
                watch->changed.wait(lock);
                continue;
            }
            // If release() and hold() both run before this thread wakes, held is true again but
            // the number has moved, say from 3 to 4, so the wait ends and the new hold gets its
            // own 20 seconds.
            const int generation = watch->generation;
            if (!watch->changed.wait_for(lock, std::chrono::seconds(20), [&] {
                    return watch->ending || !watch->held || watch->generation != generation;
                })) {
                watch->held = false;
                watch->heldTooLong = true;
                QFile f(delayFile);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write("0");
            }
        }
    });
}

StalledMount::~StalledMount()
{
    {
        const std::lock_guard lock(m_watch->lock);
        m_watch->ending = true;
        m_watch->changed.notify_all();
    }
    m_watchdog.join();
    setDelay(0);
    if (m_process.state() != QProcess::NotRunning) {
        // Once detached, what is mounted at the point now is another's.
        if (!m_detached)
            detach();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void StalledMount::hold()
{
    const std::lock_guard lock(m_watch->lock);
    setDelay(-1);
    m_watch->held = true;
    m_watch->heldTooLong = false;
    ++m_watch->generation;
    m_watch->changed.notify_all();
}

void StalledMount::release()
{
    const std::lock_guard lock(m_watch->lock);
    setDelay(0);
    m_watch->held = false;
    m_watch->changed.notify_all();
}

void StalledMount::stall(int delayMs)
{
    // The held flag is left as it is, so a stall alone does not start the watchdog's clock.
    const std::lock_guard lock(m_watch->lock);
    setDelay(delayMs);
}

bool StalledMount::heldTooLong() const
{
    const std::lock_guard lock(m_watch->lock);
    return m_watch->heldTooLong;
}

void StalledMount::detach()
{
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_point});
    m_detached = true;
}

int StalledMount::calls(const QString& call, const QString& relative) const
{
    QFile log(m_logFile);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Whole lines are compared: calls("readdir", "many") counts "readdir /many" but no line for a
    // path below it.
    const QByteArray wanted = (call + QStringLiteral(" /") + relative).toUtf8();
    int n = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        n += line == wanted;
    return n;
}

void StalledMount::setDelay(int ms)
{
    // Written whole and renamed into place, so the file system never reads half a number.
    const QString staged = m_delayFile + QStringLiteral(".new");
    QFile f(staged);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QByteArray::number(ms));
        f.close();
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_delayFile).constData());
    }
}

bool threadWaitsOnFuse()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
        // The kernel's FUSE client waits for an answer in request_wait_answer().
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "request_wait_answer")
            return true;
    }
    return false;
}

} // namespace quillmer::test
