#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace quillmer {

class Credentials;
class Defaults;
class DurablePrefs;

// Where the control plane's base URL is kept: the defaults ("apiBaseURL"), the keyring item
// "api_base_url" and the durable preference files. Start-up takes the first of the three that
// holds one and writes it back to all three, so they agree from then on.
class BaseURLSettings {
public:
    BaseURLSettings(Defaults& defaults, Credentials& credentials, std::shared_ptr<DurablePrefs> files)
        : m_defaults(defaults)
        , m_credentials(credentials)
        , m_files(std::move(files))
    {
    }

    // The first non-blank of the three places, trimmed (not normalised); empty when none.
    // `keyringPatience` bounds the wait for a keyring that does not answer. Without a value in
    // the defaults it awaits the keyring; the settings may be gone by then.
    QCoro::Task<QString> resolvePersisted(std::chrono::milliseconds keyringPatience) const;
    // Trims the text and writes a non-empty result to all three places without waiting for
    // any: the defaults hold it at once, the keyring's copy is written before any keyring call
    // started later, the preference files' copy on their writer's thread.
    void writeEverywhere(const QString& value);

private:
    Defaults& m_defaults;
    Credentials& m_credentials;
    std::shared_ptr<DurablePrefs> m_files;
};

} // namespace quillmer
