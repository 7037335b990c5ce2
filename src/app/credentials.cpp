/*
 * Each operation is a thin coroutine that awaits the matching KeychainStore call, with write going
 * through upsert; nothing is cached here between calls.
 */
#include "app/credentials.h"

#include "model/keychainStore.h"

namespace quillmer {

QCoro::Task<std::optional<QString>> KeychainCredentials::read(QString item, std::chrono::milliseconds patience)
{
    co_return co_await KeychainStore::read(item, patience);
}

QCoro::Task<> KeychainCredentials::write(QString item, QString value)
{
    co_await KeychainStore::upsert(item, value);
}

QCoro::Task<> KeychainCredentials::remove(QString item)
{
    co_await KeychainStore::remove(item);
}

} // namespace quillmer
