#include "model/keychainStore.h"

#include "platform/secretService.h"
#include "support/awaitTask.h"

#include <gtest/gtest.h>

using namespace quillmer;

// The client's real items, in the Secret Service of the session. This runs only in the throwaway
// keyring that scripts/test starts, never in a developer's own session; and it is one test
// because CTest runs tests in parallel processes that would share these items.
TEST(KeychainStore, KeepsTheClientsItemsInTheSecretService)
{
    if (!qEnvironmentVariableIsSet("QUILLMER_THROWAWAY_KEYRING"))
        GTEST_SKIP() << "needs the throwaway keyring of scripts/test";
    const QString token = KeychainStore::accessTokenAccount;
    const QString password = KeychainStore::loginPasswordAccount;
    const QString baseURL = KeychainStore::apiBaseURLAccount;
    for (const QString& account : {token, password, baseURL})
        test::await(KeychainStore::remove(account));

    {
        SCOPED_TRACE("upsert creates, replaces; remove deletes and tolerates a missing item");
        EXPECT_EQ(test::await(KeychainStore::read(token)), std::nullopt);
        EXPECT_TRUE(test::await(KeychainStore::upsert(token, QStringLiteral("token-1"))));
        EXPECT_EQ(test::await(KeychainStore::read(token)), QStringLiteral("token-1"));
        EXPECT_TRUE(test::await(KeychainStore::upsert(token, QStringLiteral(" 密码：令牌 ✓ "))));
        EXPECT_EQ(test::await(KeychainStore::read(token)), QStringLiteral(" 密码：令牌 ✓ "));
        EXPECT_EQ(test::await(KeychainStore::read(password)), std::nullopt);
        test::await(KeychainStore::remove(token));
        EXPECT_EQ(test::await(KeychainStore::read(token)), std::nullopt);
        test::await(KeychainStore::remove(token));
        EXPECT_EQ(test::await(KeychainStore::read(token)), std::nullopt);
    }
    {
        SCOPED_TRACE("an empty value reads as empty, bytes that are not UTF-8 as absent");
        ASSERT_TRUE(test::await(KeychainStore::upsert(password, QString())));
        EXPECT_EQ(test::await(KeychainStore::read(password)), QString());
        // A password may begin with an invisible character; it comes back unchanged.
        const QString zeroWidth = QChar(0xFEFF) + QStringLiteral("pw");
        ASSERT_TRUE(test::await(KeychainStore::upsert(password, zeroWidth)));
        EXPECT_EQ(test::await(KeychainStore::read(password)), zeroWidth);
        ASSERT_EQ(test::await(SecretService::write(KeychainStore::service, token, "\xc3\x28")),
                  SecretService::Status::ok);
        EXPECT_EQ(test::await(KeychainStore::read(token)), std::nullopt);
    }
    {
        SCOPED_TRACE("the base URL is trimmed; blank input keeps the previous item");
        test::await(KeychainStore::saveAPIBaseURL(QStringLiteral("  https://sync.example/ \n")));
        EXPECT_EQ(test::await(KeychainStore::read(baseURL)), QStringLiteral("https://sync.example/"));
        test::await(KeychainStore::saveAPIBaseURL(QStringLiteral(" \n ")));
        EXPECT_EQ(test::await(KeychainStore::read(baseURL)), QStringLiteral("https://sync.example/"));
    }
    for (const QString& account : {token, password, baseURL})
        test::await(KeychainStore::remove(account));
}
