/*
 * Supplies the addresses, folders and program names that the self-update works with. fromBuild()
 * gathers them into one plain value, and the address and log getters derive their results from its
 * fields on each call, so a caller that fills in its own siteRoot or stateHome gets matching
 * results.
 */
#include "system/updateEnvironment.h"

#include "system/appUpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace quillmer {
namespace {

QString xdgDirectory(const char* variable, const QString& fallbackBelowHome)
{
    // An unset variable reads as empty, so it takes the fallback like one set to nothing.
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths in these variables.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackBelowHome);
}

QString rootText(const QUrl& root)
{
    QString text = root.toString(QUrl::FullyEncoded);
    // Callers append text that begins with "/", so a root ending in "/app//" is cut to "/app" to
    // avoid doubled slashes.
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

QUrl UpdateEnvironment::manifestUrl() const
{
    return QUrl(rootText(siteRoot) + QStringLiteral("/downloads/linux-version.json"));
}

QUrl UpdateEnvironment::downloadBase() const
{
    // The closing "/" matters: resolving a relative address replaces whatever follows the last
    // slash, so without it "downloads" would be lost.
    return QUrl(rootText(siteRoot) + QStringLiteral("/downloads/"));
}

QString UpdateEnvironment::updateLogPath() const
{
    return QDir::cleanPath(stateHome + QStringLiteral("/quillmer/quillmer-update.log"));
}

UpdateEnvironment UpdateEnvironment::fromBuild()
{
    UpdateEnvironment e;
    e.siteRoot = QUrl(QStringLiteral(QUILLMER_UPDATE_SITE));
    e.localVersion = AppUpdateService::localVersion();
    e.localBuild = AppUpdateService::localBuild();
    e.cacheHome = xdgDirectory("XDG_CACHE_HOME", QStringLiteral(".cache"));
    e.stateHome = xdgDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
    e.tempDir = QDir::tempPath();
    // Qt needs the application object to exist before it can give this path.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    e.appDir = executable.absolutePath();
    e.executableName = executable.fileName();
    e.exchangeTool = executable.absolutePath() + QStringLiteral("/quillmer-exchange");
    e.quit = [] {
        // Queued, so the quit happens from the event loop once the caller has returned to it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return e;
}

} // namespace quillmer
