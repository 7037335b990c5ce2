#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>

// Generic-password items kept by the desktop's Secret Service (gnome-keyring, KWallet) through
// QtKeychain, keyed by a service name and an account name. Every call is a coroutine awaited on
// the calling thread's event loop (never a nested one), so nothing else runs inside a call. The
// keyring runs one call at a time in the order they were started: a read started after a write
// sees what was written, even when nobody awaited the write. Items never fall back to a plain
// file.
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

QCoro::Task<ReadResult> read(QString service, QString account, std::chrono::milliseconds timeout = defaultTimeout);
// Creates the item or replaces its value in one write; an existing item is never removed first.
QCoro::Task<Status> write(QString service, QString account, QByteArray value,
                          std::chrono::milliseconds timeout = defaultTimeout);
// Removing an item that does not exist succeeds (the Secret Service does not tell the two apart).
// A locked keyring hides its items: there a read reports notFound and a removal reports ok while
// the item stays, to be found again once the keyring is unlocked.
QCoro::Task<Status> remove(QString service, QString account, std::chrono::milliseconds timeout = defaultTimeout);

} // namespace quillmer::SecretService
