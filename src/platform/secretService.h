#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// Generic-password items kept by the desktop's Secret Service (gnome-keyring, KWallet) through
// QtKeychain, keyed by a service name and an account name. Every call blocks its caller until the
// keyring answers: it runs a local event loop, so the GUI stays painted meanwhile and other events
// of the calling thread may be delivered before the call returns. Items never fall back to a
// plain file.
namespace quillmer::SecretService {

enum class Status {
    ok,
    notFound,
    // No keyring reachable: no session bus, no Secret Service, a locked keyring that refuses,
    // or no answer within the time limit.
    unavailable,
    // The keyring answered with another failure (access denied, ...).
    failed,
};

struct ReadResult {
    Status status = Status::failed;
    QByteArray value; // the stored bytes when status is ok
};

// How long one call waits for the keyring before it gives up as unavailable. Unlocking a
// keyring may ask the user for a password, so the default is generous.
inline constexpr std::chrono::milliseconds defaultTimeout{60'000};

ReadResult read(const QString& service, const QString& account,
                std::chrono::milliseconds timeout = defaultTimeout);
// Creates the item or replaces its value in one write; an existing item is never removed first.
Status write(const QString& service, const QString& account, const QByteArray& value,
             std::chrono::milliseconds timeout = defaultTimeout);
// Removing an item that does not exist succeeds (the Secret Service does not tell the two apart).
// A locked keyring hides its items: there a read reports notFound and a removal reports ok while
// the item stays, to be found again once the keyring is unlocked.
Status remove(const QString& service, const QString& account,
              std::chrono::milliseconds timeout = defaultTimeout);

} // namespace quillmer::SecretService
