#include "ui/kit/systemAppOpen.h"

#include "platform/mountWork.h"
#include "ui/kit/fileManagerReveal.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <memory>
#include <utility>

namespace quillmer::SystemAppOpen {
namespace {

bool openWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

// One file is looked at after another for each mount.
constexpr MountWork::Lane launchCheckLane{"launch checks", 1};

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener = openWithDesktop;
    return opener;
}

// The content types a desktop may run when asked to open a file of that type; a type that
// inherits one (a shell or Perl script, an AppImage) is one too.
const QStringList& programTypes()
{
    static const QStringList types{
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-tcl"),
        QStringLiteral("application/javascript"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-appimage"),
    };
    return types;
}

// A "#!" line makes a file a script whatever its name or interpreter.
bool startsWithInterpreterLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "#!";
}

} // namespace

bool isLaunchable(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString& program : programTypes()) {
        if (type.inherits(program))
            return true;
    }
    return info.isFile() && startsWithInterpreterLine(path);
}

void open(const QString& path, const std::function<void(const QString&)>& reveal)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::function<bool()> work = [path] { return isLaunchable(path); };
    // A file whose mount does not answer is not known to be no program: once its check is late
    // it is revealed, not run, and what the check finds later changes nothing.
    auto handled = std::make_shared<bool>(false);
    const auto showIn = [path, reveal] {
        if (reveal)
            reveal(path);
        else
            FileManagerReveal::reveal(path);
    };
    MountWork::runFor<bool>(
        QCoreApplication::instance(), launchCheckLane, {path}, std::move(work),
        [absolute, showIn, handled](std::optional<bool> answer) {
            if (std::exchange(*handled, true))
                return;
            if (!answer.value_or(true))
                urlOpener()(QUrl::fromLocalFile(absolute));
            else
                showIn();
        },
        [showIn, handled](MountWork::Delay) {
            if (!std::exchange(*handled, true))
                showIn();
        });
}

void setUrlOpener(std::function<bool(const QUrl& url)> opener)
{
    urlOpener() = opener ? std::move(opener) : openWithDesktop;
}

} // namespace quillmer::SystemAppOpen
