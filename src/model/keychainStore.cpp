#include "model/keychainStore.h"

#include "base/text.h"
#include "platform/secretService.h"

#include <QStringDecoder>

namespace quillmer::KeychainStore {

std::optional<QString> read(const QString& account, std::chrono::milliseconds timeout)
{
    const auto result = SecretService::read(service, account, timeout);
    if (result.status != SecretService::Status::ok)
        return std::nullopt;
    // A leading byte-order mark is part of the value, as every other character is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString value = decoder(result.value);
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

bool upsert(const QString& account, const QString& value)
{
    return SecretService::write(service, account, value.toUtf8()) == SecretService::Status::ok;
}

void remove(const QString& account)
{
    SecretService::remove(service, account);
}

void saveAPIBaseURL(const QString& url)
{
    const QString trimmed = text::trimmed(url);
    if (!trimmed.isEmpty())
        upsert(apiBaseURLAccount, trimmed);
}

} // namespace quillmer::KeychainStore
