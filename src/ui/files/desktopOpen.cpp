/*
 * Hands a local path to the desktop's URL handler, or to the caller's reveal callback when
 * runsAsProgram finds that it could be executed.
 */
#include "ui/files/desktopOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quillmer::DesktopOpen {

bool runsAsProgram(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) return true;
    // Directories usually carry the execute bit too, so they are ruled out first.
    return !info.isDir() && info.isExecutable();
}

void open(const QString& path, const std::function<void(const QString&)>& reveal)
{
    if (runsAsProgram(path)) {
        // With an unset callback such a path is neither opened nor shown.
        if (reveal) reveal(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace quillmer::DesktopOpen
