/*
 * Decides whether the update site offers something newer than the running client. The check
 * fetches the manifest, decodes it, resolves its download address, refuses an unsafe one and only
 * then compares builds or versions. Errors caught on the way become a result carrying a message,
 * so the caller gets one value to act on. Nothing is kept between calls: the site, the local
 * version and the build come in with the environment.
 */
#include "system/appUpdateService.h"

#include "base/text.h"
#include "system/updateError.h"
#include "system/updateFetch.h"
#include "system/updateLogging.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmer::AppUpdateService {
namespace {

// The pattern runs first because toLongLong alone also accepts surrounding whitespace. A number of
// the right form but beyond 64 bits passes the pattern and is caught by `ok`.
std::optional<qint64> plainInteger(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Dropped pieces leave no gap: "1.x.3" gives 1, 3, so the 3 is compared as the second number.
QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) {
        if (const auto n = plainInteger(piece))
            numbers.append(*n);
    }
    return numbers;
}

// With local build 118, a manifest build of 120 is newer and 117 is not, whatever the versions
// say. An absent, zero, negative or equal build leaves the decision to the versions.
bool offersNewer(const Manifest& manifest, const UpdateEnvironment& environment)
{
    // A build number decides when it is real and differs; otherwise the version does.
    if (manifest.build && *manifest.build >= 1 && *manifest.build != environment.localBuild)
        return environment.localBuild < *manifest.build;
    return compareVersion(manifest.version, environment.localVersion) == 1;
}

} // namespace

QString localVersion()
{
    return QStringLiteral(QUILLMER_VERSION);
}

qint64 localBuild()
{
    return parseBuildNumber(QStringLiteral(QUILLMER_BUILD));
}

qint64 parseBuildNumber(const QString& text)
{
    return plainInteger(text).value_or(0);
}

int compareVersion(const QString& a, const QString& b)
{
    const QList<qint64> left = versionNumbers(a);
    const QList<qint64> right = versionNumbers(b);
    const qsizetype length = std::max(left.size(), right.size());
    // 1.10 beats 1.9 because 10 and 9 compare as numbers; for 1.2 against 1.2.1 the missing third
    // piece reads as 0, giving -1.
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

std::optional<QUrl> resolveURL(const QString& raw, const UpdateEnvironment& environment)
{
    const QString trimmed = text::trimmed(raw);
    QUrl resolved;
    if (trimmed.startsWith(u"http://") || trimmed.startsWith(u"https://")) {
        resolved = QUrl(trimmed, QUrl::StrictMode);
    } else if (trimmed.startsWith(u'/')) {
        // Joined as text, since resolving "/x.tar.gz" as a reference would replace the root's own
        // path: a root ending in "/app/" must give "/app/x.tar.gz". The root's trailing slashes go
        // first so that exactly one separates the two.
        QString root = environment.siteRoot.toString(QUrl::FullyEncoded);
        while (root.endsWith(u'/'))
            root.chop(1);
        const QString joined = root + trimmed;
        resolved = QUrl(joined, QUrl::StrictMode);
    } else {
        // Empty text ends here as an invalid reference. One with a scheme of its own, such as ftp,
        // resolves to itself and is left to unsafeAddressReason.
        const QUrl reference(trimmed, QUrl::StrictMode);
        if (!reference.isValid())
            return std::nullopt;
        resolved = environment.downloadBase().resolved(reference);
    }
    if (!resolved.isValid() || resolved.isRelative() || resolved.host().isEmpty())
        return std::nullopt;
    return resolved;
}

std::optional<QString> unsafeAddressReason(const AvailableUpdate& update)
{
    const QString scheme = update.dmgURL.scheme().toLower();
    if (scheme == u"https" || (scheme == u"http" && !update.expectedSha256().isEmpty()))
        return std::nullopt;
    // The reason ends up in a message for the user, so a user name or password in the address is
    // left out.
    return update.dmgURL.toString(QUrl::RemoveUserInfo);
}

QCoro::Task<CheckResult> check(UpdateEnvironment environment)
{
    UpdateFetch fetch(environment.tls);
    const QUrl url = environment.manifestUrl();
    const std::chrono::milliseconds idle = std::chrono::seconds(20);
    const qint64 maxBytes = maxManifestBytes;
    const QString what = QStringLiteral("版本清单");
    HttpAnswer answer;
    try {
        answer = co_await fetch.get(url, idle, maxBytes, what);
    } catch (const Error& e) {
        qCInfo(lcUpdate, "update check failed: %s", qUtf8Printable(e.description()));
        co_return CheckResult::unreachable(e.description());
    }
    if (answer.status < 200 || answer.status > 299)
        co_return CheckResult::unreachable(QStringLiteral("版本检查失败（HTTP %1）").arg(answer.status));

    Manifest manifest;
    try {
        manifest = json::decodeDocument<Manifest>(answer.body);
    } catch (const Error& e) {
        qCInfo(lcUpdate, "update check failed: %s", qUtf8Printable(e.description()));
        co_return CheckResult::unreachable(e.description());
    }

    // The address is judged before the versions, so a manifest with a bad address counts as
    // unreachable even when it offers nothing newer.
    const std::optional<QUrl> address = resolveURL(manifest.dmg_url, environment);
    if (!address)
        co_return CheckResult::unreachable(QStringLiteral("版本清单中的下载地址无效"));
    AvailableUpdate update{manifest, *address};
    if (const auto reason = unsafeAddressReason(update))
        co_return CheckResult::unreachable(UpdateError(UpdateError::Kind::unsafeAddress, *reason).description());

    if (!offersNewer(manifest, environment))
        co_return CheckResult::upToDate();
    co_return CheckResult::available(std::move(update));
}

} // namespace quillmer::AppUpdateService
