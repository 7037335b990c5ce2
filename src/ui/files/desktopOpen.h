#pragma once

#include <QString>

#include <functional>

namespace quillmer {

// "用默认应用打开" on Linux: the desktop's default application for the file. A desktop entry or
// an executable file would be run by some desktops instead of opened, so such a file is shown in
// the file manager instead.
namespace DesktopOpen {

// A ".desktop" file (any case) or a file with an execute bit.
bool runsAsProgram(const QString& path);
// Opens the file, or reveals it when it would run; what the desktop answers is not reported.
void open(const QString& path, const std::function<void(const QString&)>& reveal);

} // namespace DesktopOpen
} // namespace quillmer
