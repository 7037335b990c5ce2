/*
 * Runs a program to its end and returns its exit code and both output streams, for a direct curl
 * call and for a shell command line alike.
 */
#include "peer/curlRun.h"

#include <QProcess>

namespace quillmer::peer {
namespace {

CurlResult run(const QString& program, const QStringList& arguments, const QString& directory)
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    CurlResult result;
    // A program that cannot start lands here too and keeps exit code -1. The second wait collects
    // the killed child.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also reports -1, but keeps its output.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

CurlResult runCurl(const QStringList& arguments)
{
    return run(QStringLiteral("curl"), arguments, {});
}

CurlResult runShell(const QString& commandLine, const QString& workingDirectory)
{
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, workingDirectory);
}

} // namespace quillmer::peer
