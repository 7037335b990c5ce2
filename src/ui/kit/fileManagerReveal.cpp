#include "ui/kit/fileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace quillmer::FileManagerReveal {
namespace {

// Started, not waited for: the child is reaped when it ends and the process object goes with it.
void openFolderDetached(const QString& folder)
{
    auto* opener = new QProcess(QCoreApplication::instance());
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded())});
}

std::function<void(const QString&)>& folderOpener()
{
    static std::function<void(const QString&)> opener = openFolderDetached;
    return opener;
}

} // namespace

void setFolderOpener(std::function<void(const QString& folder)> opener)
{
    folderOpener() = opener ? std::move(opener) : openFolderDetached;
}

void reveal(const QString& path)
{
    // Both are string operations: nothing here asks the file system.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(absolute).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        folderOpener()(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        const bool shown = !w->isError();
        w->deleteLater();
        if (!shown)
            folderOpener()(folder);
    });
}

} // namespace quillmer::FileManagerReveal
