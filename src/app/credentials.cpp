#include "app/credentials.h"

#include "model/keychainStore.h"

namespace quillmer {

std::optional<QString> KeychainCredentials::read(const QString& item, std::chrono::milliseconds patience)
{
    return KeychainStore::read(item, patience);
}

void KeychainCredentials::write(const QString& item, const QString& value)
{
    KeychainStore::upsert(item, value);
}

void KeychainCredentials::remove(const QString& item)
{
    KeychainStore::remove(item);
}

} // namespace quillmer
