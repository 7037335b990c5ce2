#pragma once

#include "model/syncProfile.h"
#include "platform/defaults.h"
#include "system/appNotify.h"

#include <QString>

#include <optional>

namespace quillmer {

// The user's local upload settings, read from the defaults each time they are used (another
// window may have written them) and clamped on read and on write. Each key and default is
// spelled here only.
class AppSettings {
public:
    static inline const QString maxConcurrencyKey = QStringLiteral("localMaxConcurrency");
    static inline const QString speedLimitKey = QStringLiteral("localSpeedLimitBps");
    static inline const QString notifyKey = AppNotify::notifyOnUploadCompleteKey;
    static inline const QString apiBaseURLKey = QStringLiteral("apiBaseURL");
    static inline const QString lastLoginUsernameKey = QStringLiteral("lastLoginUsername");

    static constexpr int minConcurrency = 1;
    static constexpr int maxConcurrency = 8;
    static constexpr int defaultConcurrency = 4;

    explicit AppSettings(Defaults& defaults)
        : m_defaults(defaults)
    {
    }

    // 1 … 8; a missing or non-integer value reads as 4.
    int localMaxConcurrency() const;
    void setLocalMaxConcurrency(int value);
    // Bytes per second, 0 for no limit; a missing, negative or non-integer value reads as 0.
    qint64 localSpeedLimitBps() const;
    void setLocalSpeedLimitBps(qint64 value);
    // True unless switched off.
    bool notifyOnUploadComplete() const;
    void setNotifyOnUploadComplete(bool on);

    // The texts as stored; empty when absent.
    QString apiBaseURL() const;
    QString lastLoginUsername() const;
    void setLastLoginUsername(const QString& name);

    // The account's concurrency as the engine counts it: the profile's default upload target's
    // value raised to at least 1; 8 when there is no profile or it names none.
    static int accountMaxConcurrency(const std::optional<SyncProfile>& profile);
    // The limits the engine applies: the server's default upload target first, then the local
    // setting. Concurrency: min(account concurrency, local).
    // Speed: the smaller positive of the two limits, 0 when neither sets one.
    static int effectiveMaxConcurrency(const std::optional<SyncProfile>& profile, int local);
    static qint64 effectiveSpeedLimitBps(const std::optional<SyncProfile>& profile, qint64 local);

private:
    Defaults& m_defaults;
};

} // namespace quillmer
