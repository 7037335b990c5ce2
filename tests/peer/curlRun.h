#pragma once

#include <QByteArray>
#include <QStringList>

namespace quillmer::peer {

// Runs the real curl with the given arguments and waits for it (at most 20 s).
struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
CurlResult runCurl(const QStringList& arguments);

// Runs a whole command line through /bin/sh, as a user pasting it into a terminal would.
CurlResult runShell(const QString& commandLine, const QString& workingDirectory = {});

} // namespace quillmer::peer
