#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace quillmer {

// Opening a local file with the desktop's default application. A desktop entry or an
// executable is never opened that way (some desktops would run it): it is shown in the file
// manager instead.
namespace SystemAppOpen {

// A ".desktop" file (any case) or a file with an execute permission.
bool isLaunchable(const QString& path);

// Opens the file, or reveals it when it is launchable: through `reveal`, or the desktop's file
// manager when none is given. Whether it went to the default application.
bool open(const QString& path, const std::function<void(const QString&)>& reveal = {});

// How a file URL reaches the default application; tests replace it.
void setUrlOpener(std::function<bool(const QUrl& url)> opener);

} // namespace SystemAppOpen
} // namespace quillmer
