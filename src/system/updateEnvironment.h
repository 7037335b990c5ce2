#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmer {

// Where self-update looks and writes, and which program it replaces. fromBuild() describes the
// running client; tests build their own around a temporary install and a loopback site.
struct UpdateEnvironment {
    // The update site's root (no trailing "/"); the manifest and relative downloads live below it.
    QUrl siteRoot;
    QString localVersion;
    qint64 localBuild = 0;
    // $XDG_CACHE_HOME: downloaded images go to com.vantoq.quillmer/updates/ below it.
    QString cacheHome;
    // $XDG_STATE_HOME: the install script logs to quillmer/quillmer-update.log below it.
    QString stateHome;
    // Where the install script is written.
    QString tempDir;
    // The installed application directory the update replaces, and the name of the program in
    // it (also the process name the install script waits for).
    QString appDir;
    QString executableName;
    // Our helper that swaps two directories atomically (renameat2 with RENAME_EXCHANGE), for
    // systems whose mv cannot; the running client's own copy, beside it.
    QString exchangeTool;
    // The largest image downloaded: an update announcing or sending more is refused. The client's
    // own image is a compressed folder of about a hundred megabytes.
    qint64 maxImageBytes = qint64(1) << 30;
    // Replaces the default TLS settings (a test trusting its own certificate authority).
    std::optional<QSslConfiguration> tls;
    // Ends the application once the install script runs; the default quits the event loop.
    std::function<void()> quit;

    // The manifest address: the root followed by "/downloads/linux-version.json".
    QUrl manifestUrl() const;
    // The base that relative download addresses are resolved against: the root followed by
    // "/downloads/".
    QUrl downloadBase() const;
    QString updateLogPath() const;

    // The running client: version and build from the build, the site root from the build
    // setting, XDG folders from the environment, the directory of the running executable.
    static UpdateEnvironment fromBuild();
};

} // namespace quillmer
