#pragma once

#include <QString>

#include "platform/fileError.h"

#include <functional>
#include <optional>

#include <QCoroTask>

namespace quillmer {
class LoginItemService;
}

// Starting the client at login: through the desktop's registration (the XDG desktop portal's
// Background request) where it answers, else through a per-user XDG autostart entry
// "com.vantoq.quillmer.launchatlogin.desktop". Nothing is cached: every read asks the desktop
// and the file system again. GUI thread only; the portal may ask the user before it answers, so
// what asks it is a coroutine.
namespace quillmer::LaunchAtLogin {

struct Setup {
    LoginItemService* loginItems = nullptr;
    // $XDG_CONFIG_HOME/autostart
    QString autostartDir;
    // The program an autostart entry starts.
    QString executablePath;

    // The running client: the portal on the session bus, the user's autostart folder, the
    // running executable.
    static Setup standard();
};

// True when the desktop's registration is enabled, or when the autostart entry exists and is not
// switched off in the desktop's settings. None when neither holds and the desktop's answer tells
// nothing (a grant that cannot be read back, a status of no known kind): the state is unknown.
QCoro::Task<std::optional<bool>> isEnabled(Setup setup = Setup::standard());
// A short Chinese text on how starting at login stands.
QCoro::Task<QString> statusHint(Setup setup = Setup::standard());
// What the caller is told, on the GUI thread, when the autostart folder does not answer in time:
// the change is still under way and lands (or fails) later, after any change asked before it and
// before any asked after it.
using LateChange = std::function<void(const FileError& notAnswering)>;
// Registers with the desktop and removes the autostart entry; when the desktop refuses, writes
// the autostart entry instead. Throws LaunchAtLoginError (approval pending, no program) or
// FileError (the entry could not be written).
QCoro::Task<> enable(Setup setup = Setup::standard(), LateChange late = {});
// Withdraws the registration and removes the autostart entry; reports nothing.
QCoro::Task<> disable(Setup setup = Setup::standard(), LateChange late = {});
// Opens the desktop's settings for programs started at login (GNOME's applications panel, KDE's
// autostart module). False when the desktop has neither: the view then shows
// autostartInstructions.
bool openLoginItemsSettings();
// Where the autostart entry lives and how to stop starting at login, for desktops without such
// settings.
QString autostartInstructions(const Setup& setup = Setup::standard());

void installAutostartEntry(const Setup& setup);
void removeAutostartEntry(const Setup& setup);
QString autostartEntryPath(const Setup& setup);
// "com.vantoq.quillmer.launchatlogin.desktop", the name of our own entry in the autostart folder.
QString autostartEntryFileName();
// The "Exec=" value starting `program`: quoted, with `"`, "`", "$" and "\" escaped inside the
// quotes, "%" doubled, then written as a desktop-entry string (backslashes doubled, line
// breaks and tabs as escapes).
QString desktopExecValue(const QString& program);

} // namespace quillmer::LaunchAtLogin
