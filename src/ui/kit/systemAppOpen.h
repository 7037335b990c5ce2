#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace quillmer {

// Opening a local file with the desktop's default application, the one way every "open with the
// default application" goes. A program (a desktop entry, an executable, a script) is never opened
// that way, since some desktops would run it: it is shown in the file manager instead.
namespace SystemAppOpen {

// Whether the file is a program by its content type (its name, then its first bytes): a desktop
// entry, an executable or shared object, a script of any interpreter (a "#!" line included).
// The mode bits do not count: on exFAT, NTFS and many SMB mounts every file carries the execute
// bit. Reads the file, so it belongs off the GUI thread.
bool isLaunchable(const QString& path);

// Decides on a thread of MountWork, then on the GUI thread opens the file, or reveals it when it
// is a program or its mount does not answer: through `reveal`, or the desktop's file manager when
// none is given. Returns at once.
void open(const QString& path, const std::function<void(const QString&)>& reveal = {});

// How a file URL reaches the default application; tests replace it, none restores the desktop's.
void setUrlOpener(std::function<bool(const QUrl& url)> opener);

} // namespace SystemAppOpen
} // namespace quillmer
