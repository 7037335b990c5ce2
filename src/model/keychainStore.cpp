/*
 * Stores and fetches text items in the keyring under one service name, encoding to UTF-8 on the
 * way in and decoding strictly on the way out.
 */
#include "model/keychainStore.h"

#include "base/text.h"
#include "platform/secretService.h"

#include <QStringDecoder>

namespace quillmer::KeychainStore {

// The account is taken by value so that it lives in the coroutine's frame while the call is
// suspended; a reference could dangle by then.
QCoro::Task<std::optional<QString>> read(QString account, std::chrono::milliseconds timeout)
{
    const SecretService::ReadResult result = co_await SecretService::read(service, account, timeout);
    if (result.status != SecretService::Status::ok)
        co_return std::nullopt;
    // A leading byte-order mark is part of the value, as every other character is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString value = decoder(result.value);
    if (decoder.hasError())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<bool> upsert(QString account, QString value)
{
    const QByteArray bytes = value.toUtf8();
    const SecretService::Status status = co_await SecretService::write(service, account, bytes);
    co_return status == SecretService::Status::ok;
}

QCoro::Task<> remove(QString account)
{
    co_await SecretService::remove(service, account);
}

// The result of upsert is dropped, so the caller is not told whether the keyring stored the URL.
QCoro::Task<> saveAPIBaseURL(QString url)
{
    const QString trimmed = text::trimmed(url);
    if (!trimmed.isEmpty())
        co_await upsert(apiBaseURLAccount, trimmed);
}

} // namespace quillmer::KeychainStore
