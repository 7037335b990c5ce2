/*
 * Builds, reads, writes and checks the sign-in configuration passed between users as JSON.
 * decode() only maps keys to members, so an imported record has to go through validated() before
 * its address and user name are in normal form. forExport() takes its values as given and does not
 * validate them.
 */
#include "model/quillmerShareConfig.h"

#include "base/apiBaseURL.h"
#include "base/text.h"
#include "model/shareConfigError.h"

namespace quillmer {

QuillmerShareConfig QuillmerShareConfig::forExport(QString apiBaseURL, QString username, QString password,
                                                   const QDateTime& now)
{
    // The Z is literal text in the pattern, so the time is converted to UTC first: 17:20 at +02:00
    // becomes 15:20:00Z.
    return {QStringLiteral("quillmer_share"),
            1,
            now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
            std::move(apiBaseURL),
            std::move(username),
            std::move(password)};
}

QuillmerShareConfig QuillmerShareConfig::decode(const json::Reader& r)
{
    // The values fill the members by position, so their order must follow the declaration.
    return {r.string(u"format"),       r.integer(u"version"), r.optString(u"exported_at"),
            r.string(u"api_base_url"), r.string(u"username"), r.string(u"password")};
}

QJsonObject QuillmerShareConfig::encode() const
{
    json::Writer w;
    w.set(QStringLiteral("format"), format)
        .set(QStringLiteral("version"), version)
        .setOptional(QStringLiteral("exported_at"), exported_at)
        .set(QStringLiteral("api_base_url"), api_base_url)
        .set(QStringLiteral("username"), username)
        .set(QStringLiteral("password"), password);
    return w.object();
}

QuillmerShareConfig QuillmerShareConfig::validated() const
{
    using Kind = ShareConfigError::Kind;
    // Cleaned before the checks, so a user name of blanks counts as missing, while " ann " passes
    // and is returned as "ann".
    const QString baseURL = APIBaseURL::normalize(api_base_url);
    const QString name = text::trimmed(username);
    if (format != u"quillmer_share" && format != u"quillmer_config")
        throw ShareConfigError(Kind::invalidFormat);
    if (baseURL.isEmpty())
        throw ShareConfigError(Kind::missingAPI);
    if (name.isEmpty())
        throw ShareConfigError(Kind::missingUsername);
    if (password.isEmpty())
        throw ShareConfigError(Kind::missingPassword);
    if (!APIBaseURL::isValid(baseURL))
        throw ShareConfigError(Kind::badAPIURL);
    QuillmerShareConfig copy = *this;
    copy.api_base_url = baseURL;
    copy.username = name;
    return copy;
}

} // namespace quillmer
