#pragma once

#include "model/localStore.h"
#include "platform/storageRoots.h"
#include "system/updateEnvironment.h"

#include "system/appNotify.h"

#include <QSslConfiguration>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmer {

class BackgroundWriter;
class Clock;
class Credentials;
class Defaults;
class TransportChooser;
class UuidSource;
class WaitClock;

// What the desktop shell does for the model: things only a windowing session can do. Each is
// optional; an unset one does nothing. Tests set fakes.
struct SystemHooks {
    // Brings the main window to the front.
    std::function<void()> activateMainWindow;
    // Shows an alert with one button "好" and returns at once; the alert closes when answered.
    std::function<void(const QString& title, const QString& message)> presentSystemAlert;
    // Shows an alert offering an update with the buttons `accept` and `later`; true when `accept`
    // was chosen, false when `later` was or the alert went unanswered. The alert waits without an
    // event loop of its own. Unset: the offer is declined.
    std::function<QCoro::Task<bool>(const QString& title, const QString& message, const QString& accept,
                                    const QString& later)>
        confirmUpdate;
    // Asks the desktop to allow upload-done notifications; the answer is not needed.
    std::function<void()> requestNotificationPermission;
};

// Where the model keeps and finds things. The defaults describe the running client; tests replace
// the stores, clocks and servers' trust with their own.
struct AppEnvironment {
    Defaults* defaults = nullptr; // none: Defaults::standard()
    std::optional<StorageRoots> roots; // none: StorageRoots::fromEnvironment()
    Credentials* credentials = nullptr; // none: the desktop keyring
    Clock* clock = nullptr; // none: Clock::system()
    WaitClock* waitClock = nullptr; // none: WaitClock::system()
    UuidSource* uuids = nullptr; // none: UuidSource::system()
    TransportChooser* transports = nullptr; // none: the node layer's negotiator
    // Rewrites the preference files off the GUI thread (and serves nothing else); none: a writer
    // of the model's own.
    BackgroundWriter* preferenceMirror = nullptr;
    std::optional<QSslConfiguration> controlPlaneTls; // none: the system's trust store
    QString rsyncProgram; // empty: "/usr/bin/rsync"
    std::chrono::milliseconds profileRefreshInterval{300'000};
    std::chrono::milliseconds taskSaveDelay = LocalStore::defaultTaskSaveDelay;
    // How long start-up waits for a keyring that does not answer before it reads as empty.
    std::chrono::milliseconds startUpKeyringPatience{3'000};
    // The device name sent at sign-in; empty: the machine's host name.
    QString deviceName;
    // Where self-update looks and writes; none: UpdateEnvironment::fromBuild().
    std::optional<UpdateEnvironment> update;
    SystemHooks hooks;
    // Where upload-done notifications and the speed badge go; its defaults are the model's.
    AppNotify::Setup notify;
};

} // namespace quillmer
