#pragma once

#include <QString>

#include <functional>

namespace quillmer {

// Shows a file selected in the desktop's file manager.
namespace FileManagerReveal {

// Asks org.freedesktop.FileManager1 to ShowItems the file on the session bus without waiting
// for the answer; where no file manager takes it (an error, no answer within 5 s, no bus), the
// file's parent folder is opened with the default application. Returns at once.
void reveal(const QString& path);

// How the parent folder is opened; tests replace it. The default starts the desktop's opener
// as a child process and does not wait for it.
void setFolderOpener(std::function<void(const QString& folder)> opener);

} // namespace FileManagerReveal
} // namespace quillmer
