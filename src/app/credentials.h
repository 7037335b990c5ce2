#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace quillmer {

// The secrets the model keeps between launches (access token, sign-in password, a copy of the
// base URL), by item name. The running client keeps them in the desktop keyring; tests hand the
// model an in-memory store so they never touch a real token. Every call is a coroutine; calls
// take effect in the order they were started, so a read started after a write (awaited or not)
// sees what was written.
class Credentials {
public:
    virtual ~Credentials() = default;

    // The item's text; none when it is missing or the keyring cannot be asked. `patience` bounds
    // how long the caller is willing to wait for a keyring that does not answer.
    virtual QCoro::Task<std::optional<QString>> read(QString item, std::chrono::milliseconds patience) = 0;
    virtual QCoro::Task<> write(QString item, QString value) = 0;
    virtual QCoro::Task<> remove(QString item) = 0;
};

// The desktop keyring, through KeychainStore. It holds no state, so a call still under way when
// the model that started it is gone touches nothing of it.
class KeychainCredentials : public Credentials {
public:
    QCoro::Task<std::optional<QString>> read(QString item, std::chrono::milliseconds patience) override;
    QCoro::Task<> write(QString item, QString value) override;
    QCoro::Task<> remove(QString item) override;
};

} // namespace quillmer
