/*
 * Reads and writes the user's settings in the defaults store and combines the upload limits with
 * those of the server profile. The getters go back to the store on each call and correct numbers
 * that are out of range. The static functions touch no store: the caller passes in the local
 * figure, normally taken from the getters.
 */
#include "app/appSettings.h"

#include <algorithm>
#include <limits>

namespace quillmer {

int AppSettings::localMaxConcurrency() const
{
    const std::optional<qint64> stored = m_defaults.integer(maxConcurrencyKey);
    if (!stored)
        return defaultConcurrency;
    // Clamped in 64 bits before the cast, since narrowing first could turn a huge number into one
    // that looks valid. A stored 20 reads as 8, a stored -3 as 1.
    return int(std::clamp<qint64>(*stored, minConcurrency, maxConcurrency));
}

void AppSettings::setLocalMaxConcurrency(int value)
{
    m_defaults.setInteger(maxConcurrencyKey, std::clamp(value, minConcurrency, maxConcurrency));
}

qint64 AppSettings::localSpeedLimitBps() const
{
    return std::max<qint64>(m_defaults.integer(speedLimitKey).value_or(0), 0);
}

void AppSettings::setLocalSpeedLimitBps(qint64 value)
{
    m_defaults.setInteger(speedLimitKey, std::max<qint64>(value, 0));
}

bool AppSettings::notifyOnUploadComplete() const
{
    AppNotify::Setup setup;
    setup.defaults = &m_defaults;
    return AppNotify::notifyOnUploadComplete(setup);
}

void AppSettings::setNotifyOnUploadComplete(bool on)
{
    m_defaults.setBoolean(notifyKey, on);
}

QString AppSettings::apiBaseURL() const
{
    return m_defaults.string(apiBaseURLKey).value_or(QString());
}

QString AppSettings::lastLoginUsername() const
{
    return m_defaults.string(lastLoginUsernameKey).value_or(QString());
}

void AppSettings::setLastLoginUsername(const QString& name)
{
    m_defaults.setString(lastLoginUsernameKey, name);
}

int AppSettings::accountMaxConcurrency(const std::optional<SyncProfile>& profile)
{
    const qint64 server = profile ? profile->upload.max_concurrency.value_or(maxConcurrency) : maxConcurrency;
    // Only the lower end is raised; 8 is no ceiling here, so a server value of 20 stays 20.
    return int(std::clamp<qint64>(server, 1, std::numeric_limits<int>::max()));
}

int AppSettings::effectiveMaxConcurrency(const std::optional<SyncProfile>& profile, int local)
{
    return std::min(accountMaxConcurrency(profile), local);
}

qint64 AppSettings::effectiveSpeedLimitBps(const std::optional<SyncProfile>& profile, qint64 local)
{
    const qint64 server = profile ? profile->upload.rate_limit_bps.value_or(0) : 0;
    if (server < 1)
        return local;
    // A limit of 0 must not win the minimum: local 0 with server 300 gives 300, local 500 with
    // server 300 also gives 300.
    return local > 0 ? std::min(local, server) : server;
}

} // namespace quillmer
