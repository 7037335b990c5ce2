#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quillmer {

// The secrets the model keeps between launches (access token, sign-in password, a copy of the
// base URL), by item name. The running client keeps them in the desktop keyring; tests hand the
// model an in-memory store so they never touch a real token.
class Credentials {
public:
    virtual ~Credentials() = default;

    // The item's text; none when it is missing or the keyring cannot be asked. `patience` bounds
    // how long the caller is willing to wait for a keyring that does not answer.
    virtual std::optional<QString> read(const QString& item, std::chrono::milliseconds patience) = 0;
    virtual void write(const QString& item, const QString& value) = 0;
    virtual void remove(const QString& item) = 0;
};

// The desktop keyring, through KeychainStore.
class KeychainCredentials : public Credentials {
public:
    std::optional<QString> read(const QString& item, std::chrono::milliseconds patience) override;
    void write(const QString& item, const QString& value) override;
    void remove(const QString& item) override;
};

} // namespace quillmer
