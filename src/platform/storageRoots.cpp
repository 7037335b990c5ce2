/*
 * Resolves the two per-user folders from the process environment, with fallbacks below the home
 * folder.
 */
#include "platform/storageRoots.h"

#include <QDir>

namespace quillmer {

namespace {

QString xdgDirectory(const char* variable, const QString& fallbackBelowHome)
{
    // An unset variable and an empty one both arrive as an empty string, so both take the
    // fallback.
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths in these variables.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackBelowHome);
}

} // namespace

StorageRoots StorageRoots::fromEnvironment()
{
    return {xdgDirectory("XDG_DATA_HOME", QStringLiteral(".local/share")),
            xdgDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"))};
}

} // namespace quillmer
