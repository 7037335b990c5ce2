#pragma once

#include "base/error.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmer {

// Runs the system rsync over ssh to copy one file to a node's staging path.
namespace RsyncRunner {

// Where rsync is looked for; tests point it elsewhere.
inline const QString defaultProgram = QStringLiteral("/usr/bin/rsync");

struct Job {
    QString program = defaultProgram;
    QString localPath;
    QString destination; // "user@host:path"
    int port = 22;
    qint64 speedLimitBps = 0;
    // How long rsync may take to end after SIGTERM before it gets SIGKILL.
    std::chrono::milliseconds killGrace{10'000};
};

// The "--bwlimit" value in KiB/s for a limit in bytes per second: none for no limit, at least 1.
std::optional<qint64> bandwidthLimitKiB(qint64 speedLimitBps);

// rsync's arguments for a job: the ssh command, resumable in-place copying with verification,
// machine-readable progress, the optional bandwidth limit, then source and destination.
QStringList arguments(const Job& job);

// Whether the path names an executable regular file.
bool isExecutable(const QString& path);

// rsync could not be started.
class StartError : public Error {
public:
    explicit StartError(QString reason)
        : m_reason(std::move(reason))
    {
    }
    QString description() const override;

private:
    QString m_reason;
};

// Runs rsync to its end on the calling thread's event loop and returns its exit status (-1 when
// it died of a signal). onProgress gets each transferred-byte count as rsync reports it.
// shouldStop is asked right after the start and then every 0.5 s; once it answers true rsync
// gets SIGTERM (and SIGKILL if it is still running after the job's kill grace). Throws StartError when the
// program cannot be started.
QCoro::Task<int> run(Job job, std::function<void(qint64)> onProgress, std::function<bool()> shouldStop);

} // namespace RsyncRunner

} // namespace quillmer
