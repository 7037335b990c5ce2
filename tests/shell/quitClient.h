#pragma once

// What the quit tests share about a client they run as a child process and quit.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <chrono>
#include <string>

namespace quillmer::test {

// Milliseconds on the machine's monotonic clock, which every process reads alike.
inline qint64 now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the process has ended its main thread: a process whose other thread waits for a FUSE
// file system that has taken the call cannot finish exiting until the file system answers (the
// kernel waits for that answer), and lingers as a zombie until then.
inline bool exited(const QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// How one client ended.
struct QuitOutcome {
    bool ended = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    // From "quit" to the end of the process's main thread; -1 when no quit was said.
    qint64 quitMs = -1;
    // When the end was seen; -1 until then (or when the test does not watch for it).
    qint64 exitedAt = -1;
    QByteArray out;
    QByteArray err;
};

// Takes what a client said and how it ended, once it was seen to end (`exitedAt`) or given up
// on: its process is waited for at most 10 s more, and killed past that. The quit's time is
// counted from the "quit <ms>" line it printed.
inline void collect(QProcess& process, QuitOutcome& o)
{
    o.ended = process.state() == QProcess::NotRunning || process.waitForFinished(10000);
    if (!o.ended) {
        process.kill();
        process.waitForFinished();
    }
    o.out = process.readAllStandardOutput();
    o.err = process.readAllStandardError();
    o.exitCode = process.exitCode();
    o.exitStatus = process.exitStatus();
    const qsizetype quit = o.out.indexOf("quit ");
    if (quit >= 0 && o.exitedAt >= 0)
        o.quitMs = o.exitedAt - o.out.mid(quit + 5, o.out.indexOf('\n', quit) - quit - 5).toLongLong();
}

inline std::string describe(const QuitOutcome& o)
{
    return QStringLiteral("ended %1, exit %2 (%3), quit took %4 ms\nstdout:\n%5\nstderr:\n%6")
        .arg(o.ended)
        .arg(o.exitCode)
        .arg(o.exitStatus == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"))
        .arg(o.quitMs)
        .arg(QString::fromLocal8Bit(o.out), QString::fromLocal8Bit(o.err.right(4000)))
        .toStdString();
}

} // namespace quillmer::test
