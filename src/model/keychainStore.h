#pragma once

#include "platform/secretService.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The signed-in user's secrets as Secret Service items of the service "com.vantoq.quillmer":
// the access token, the sign-in password and a copy of the control plane's base URL. Values are
// stored as UTF-8. Every call is a coroutine that ends when the keyring answers (see
// SecretService). No failure reaches the user: a read that fails reads as absent; a write or
// removal that fails changes nothing.
namespace quillmer::KeychainStore {

inline const QString service = QStringLiteral("com.vantoq.quillmer");
inline const QString accessTokenAccount = QStringLiteral("access_token");
inline const QString loginPasswordAccount = QStringLiteral("login_password");
inline const QString apiBaseURLAccount = QStringLiteral("api_base_url");

// The stored text exactly (not trimmed; an empty item reads as ""). None when the item is
// missing, the keyring is unavailable or does not answer within `timeout`, or the bytes are not
// UTF-8.
QCoro::Task<std::optional<QString>> read(QString account,
                                         std::chrono::milliseconds timeout = SecretService::defaultTimeout);
// Creates the item or replaces its value in one write, so a failure leaves the old value in
// place. True when the keyring stored it.
QCoro::Task<bool> upsert(QString account, QString value);
// Removes the item if present.
QCoro::Task<> remove(QString account);
// Trims white space and line ends and stores a non-empty result under "api_base_url";
// blank input keeps the previous item.
QCoro::Task<> saveAPIBaseURL(QString url);

} // namespace quillmer::KeychainStore
