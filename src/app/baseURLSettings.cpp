/*
 * Looks for the stored base URL in three places in turn, and writes a new one to all of them.
 * Reading is a coroutine that may be suspended at the keyring, so whatever is needed later is
 * copied beforehand.
 */
#include "app/baseURLSettings.h"

#include "app/appSettings.h"
#include "app/credentials.h"
#include "base/text.h"
#include "model/durablePrefs.h"
#include "model/keychainStore.h"
#include "platform/defaults.h"

namespace quillmer {

QCoro::Task<QString> BaseURLSettings::resolvePersisted(std::chrono::milliseconds keyringPatience) const
{
    const QString fromDefaults = text::trimmed(m_defaults.string(AppSettings::apiBaseURLKey).value_or(QString()));
    if (!fromDefaults.isEmpty())
        co_return fromDefaults;
    // Nothing of this object is used after the wait.
    const std::shared_ptr<const DurablePrefs> files = m_files;
    const std::optional<QString> stored = co_await m_credentials.read(KeychainStore::apiBaseURLAccount,
                                                                      keyringPatience);
    // A keyring read that yields nothing counts as blank, so the search goes on to the files.
    const QString fromKeyring = text::trimmed(stored.value_or(QString()));
    if (!fromKeyring.isEmpty())
        co_return fromKeyring;
    co_return text::trimmed(files->readAPIBaseURL().value_or(QString()));
}

void BaseURLSettings::writeEverywhere(const QString& value)
{
    const QString trimmed = text::trimmed(value);
    // A blank text is ignored, so it cannot erase an address already stored.
    if (trimmed.isEmpty())
        return;
    m_defaults.setString(AppSettings::apiBaseURLKey, trimmed);
    m_credentials.write(KeychainStore::apiBaseURLAccount, trimmed);
    m_files->saveAPIBaseURL(trimmed);
}

} // namespace quillmer
