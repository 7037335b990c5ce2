/*
 * Sends a local path either to the URL opener or to a file manager, as isLaunchable() decides. The
 * opener is a single static shared by all callers, so setUrlOpener() affects every later open().
 */
#include "ui/files/systemAppOpen.h"

#include "ui/kit/fileManagerReveal.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace quillmer::SystemAppOpen {
namespace {

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

bool isLaunchable(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    // Folders usually carry the execute permission too; isFile() keeps them from counting as
    // launchable.
    return info.isFile() && info.isExecutable();
}

bool open(const QString& path, const std::function<void(const QString&)>& reveal)
{
    if (isLaunchable(path)) {
        if (reveal)
            reveal(path);
        else
            FileManagerReveal::reveal(path);
        // False here means revealed, not necessarily failed.
        return false;
    }
    return urlOpener()(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void setUrlOpener(std::function<bool(const QUrl& url)> opener)
{
    urlOpener() = std::move(opener);
}

} // namespace quillmer::SystemAppOpen
