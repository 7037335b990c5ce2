#pragma once

#include <QCoroTask>

namespace quillmer {

// The desktop's own registration for starting the client at login (the XDG desktop portal's
// Background request on Linux). Launch at login prefers it and falls back to an autostart entry
// of its own when it refuses. Asking may take until the user has answered, so every call is a
// coroutine.
class LoginItemService {
public:
    // What the desktop says about the client's registration.
    enum class Status {
        notRegistered = 0,
        enabled = 1,
        requiresApproval = 2,
        notFound = 3, // the desktop offers no registration at all
        // The desktop granted a registration once, but nothing it left can be read to tell
        // whether it still holds.
        unverifiable = 4,
        unrecognised = -1, // an answer that means none of the above
    };

    virtual ~LoginItemService() = default;

    virtual QCoro::Task<Status> status() const = 0;
    // Asks the desktop to start the client at login; false when it refuses or cannot be asked.
    virtual QCoro::Task<bool> registerMainApp() = 0;
    // Withdraws the registration; failures are not reported.
    virtual QCoro::Task<> unregisterMainApp() = 0;
};

} // namespace quillmer
