/*
 * Runs one rsync transfer as a child process and reports its progress as byte counts. Output is
 * parsed as it arrives while a timer polls for a stop request, which leads to terminate and, after
 * the grace period, to kill. The process, reader and timers live in the coroutine's frame, so the
 * lambdas can refer to them while it is suspended.
 */
#include "upload/rsyncRunner.h"

#include "upload/rsyncProgressReader.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <QCoroSignal>

#include <chrono>

namespace quillmer::RsyncRunner {

namespace {

using namespace std::chrono_literals;

constexpr auto stopPollInterval = 500ms;

} // namespace

std::optional<qint64> bandwidthLimitKiB(qint64 speedLimitBps)
{
    if (speedLimitBps < 1)
        return std::nullopt;
    // A limit of 10240 gives 10, but 500 would divide down to 0, which rsync takes as no limit, so
    // the result is raised to 1.
    return std::max<qint64>(1, speedLimitBps / 1024);
}

QStringList arguments(const Job& job)
{
    // The whole ssh command is one list entry because rsync splits the value of -e into words
    // itself. BatchMode makes ssh fail instead of waiting for a password that nobody can type.
    QStringList args{
        QStringLiteral("-e"),
        QStringLiteral("ssh -p ") + QString::number(job.port)
            + QStringLiteral(" -o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10"),
        QStringLiteral("--partial"),
        QStringLiteral("--inplace"),
        QStringLiteral("--append-verify"),
        QStringLiteral("--info=progress2"),
    };
    if (const auto kib = bandwidthLimitKiB(job.speedLimitBps))
        args.append(QStringLiteral("--bwlimit=") + QString::number(*kib));
    args.append(job.localPath);
    args.append(job.destination);
    return args;
}

bool isExecutable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString StartError::description() const
{
    return QStringLiteral("无法启动 rsync：") + m_reason;
}

QCoro::Task<int> run(Job job, std::function<void(qint64)> onProgress, std::function<bool()> shouldStop)
{
    QProcess process;
    process.setProgram(job.program);
    process.setArguments(arguments(job));
    process.setStandardInputFile(QProcess::nullDevice());
    // Standard error is discarded, so a caller learns of a failed transfer from the exit status
    // alone.
    process.setStandardErrorFile(QProcess::nullDevice());

    RsyncProgressReader reader;
    const auto deliver = [&onProgress](const QList<qint64>& values) {
        for (const qint64 value : values)
            onProgress(value);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { deliver(reader.feed(process.readAllStandardOutput())); });

    // Starting only forks and execs; the wait for it is short and keeps the start's failure here.
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(process.errorString());

    // The stop watcher: asks right away, then every poll interval, until rsync is gone.
    QTimer stopWatch;
    stopWatch.setInterval(stopPollInterval);
    QTimer killTimer;
    killTimer.setSingleShot(true);
    killTimer.setInterval(job.killGrace);
    QObject::connect(&killTimer, &QTimer::timeout, &process, [&process] { process.kill(); });
    const auto checkStop = [&] {
        if (process.state() != QProcess::Running || !shouldStop())
            return;
        // Polling ends here so that terminate is sent once and later polls do not restart the kill
        // timer.
        stopWatch.stop();
        process.terminate();
        killTimer.start();
    };
    QObject::connect(&stopWatch, &QTimer::timeout, &process, checkStop);
    stopWatch.start();
    // Called after the timer has started, so that an immediate stop request can also stop the
    // timer.
    checkStop();

    // Waiting for a finished signal that has already been emitted would never resume, so an ended
    // process skips the wait.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);
    stopWatch.stop();
    killTimer.stop();

    // Picks up output still buffered at the exit, then the last record if no line end closed it.
    deliver(reader.feed(process.readAllStandardOutput()));
    deliver(reader.finish());
    // The reader is destroyed before the process, so its output handler must not be called from
    // here on.
    process.disconnect();
    co_return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace quillmer::RsyncRunner
