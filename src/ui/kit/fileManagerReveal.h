#pragma once

#include <QString>

#include <functional>

namespace quillmer {

// Shows a file selected in the desktop's file manager.
namespace FileManagerReveal {

// Asks org.freedesktop.FileManager1 to ShowItems the file on the session bus (5 s at most);
// where no file manager answers, opens the file's parent folder with the default application.
// Whether the file manager took it (false: the folder was opened).
bool reveal(const QString& path);

// How the parent folder is opened; tests replace it.
void setFolderOpener(std::function<void(const QString& folder)> opener);

} // namespace FileManagerReveal
} // namespace quillmer
