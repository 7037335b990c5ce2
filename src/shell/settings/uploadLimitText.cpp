/*
 * Converts between bytes per second, MB/s and their texts, counting 1 MB as 1048576 bytes.
 * fieldText checks its output with the same reading and truncation that parseField uses, so that a
 * shown limit can be committed without changing it. The captions take the account's limits from
 * the profile.
 */
#include "shell/settings/uploadLimitText.h"

#include "app/appSettings.h"
#include "base/text.h"

#include <cmath>
#include <limits>

namespace quillmer::UploadLimitText {

namespace {

constexpr double bytesPerMB = 1048576.0;

// The given locale is tried before the C locale. In German 1234,56 is read at once and 1234.56 on
// the second try, but 1.234 means 1234, because the point groups digits there.
std::optional<double> readNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString formatBps(qint64 bps)
{
    const double mb = double(bps) / bytesPerMB;
    if (mb >= 1)
        return text::fixed(mb, mb >= 10 ? 0 : 1) + QStringLiteral(" MB/s");
    // 1048575 reads 1023 KB/s; one byte more takes the branch above and reads 1.0 MB/s.
    return QString::number(bps / 1024) + QStringLiteral(" KB/s");
}

double speedLimitFieldValue(qint64 bps)
{
    return double(bps) / bytesPerMB;
}

qint64 speedLimitBps(double megabytesPerSecond)
{
    const double v = megabytesPerSecond >= 0 ? megabytesPerSecond : 0;
    const double bytes = v * 1024 * 1024;
    // 2^63 is the first value past the largest 64-bit integer.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // The bound must be checked first, since casting a double beyond the 64-bit range is undefined
    // behaviour.
    return qint64(bytes);
}

QString fieldText(qint64 bps, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double mb = speedLimitFieldValue(bps);
    // One byte per second is about 0.00000095 MB/s: seven digits tell every value apart that a
    // double holds exactly.
    for (int digits = 0; digits <= 7; ++digits) {
        // For 41943 the texts 0 and 0.0 read back as 0; then 0.04 gives 41943.04, truncated to
        // 41943, and is returned.
        const QString text = plain.toString(mb, 'f', digits);
        const std::optional<double> back = readNumber(text, plain);
        if (back && speedLimitBps(*back) == bps)
            return text;
    }
    // Reached when no text reads back, as for a negative rate, which speedLimitBps turns into 0.
    return plain.toString(mb, 'f', 7);
}

std::optional<qint64> parseField(const QString& text, const QLocale& locale)
{
    const std::optional<double> value = readNumber(text, locale);
    // NaN would slip past the >= test, hence the separate finite check. A negative entry is
    // accepted and stored as 0.
    if (!value || !std::isfinite(*value) || *value >= fieldLimitMBps)
        return std::nullopt;
    return speedLimitBps(*value);
}

int accountConcurrency(const std::optional<SyncProfile>& profile)
{
    return AppSettings::accountMaxConcurrency(profile);
}

QString concurrencyCaption(const std::optional<SyncProfile>& profile)
{
    return QStringLiteral("限制同时上传的分片数；不会超过账号上限（当前 ")
        + QString::number(accountConcurrency(profile)) + QStringLiteral("）");
}

QString speedCaption(const std::optional<SyncProfile>& profile)
{
    if (profile && profile->upload.rate_limit_bps && *profile->upload.rate_limit_bps >= 1) {
        return QStringLiteral("账号服务端限速 ") + formatBps(*profile->upload.rate_limit_bps)
            + QStringLiteral("（节点强制）；本机限速取两者较小值");
    }
    return QStringLiteral("0 = 不限速。账号若配置了服务端限速，节点仍会强制执行。");
}

} // namespace quillmer::UploadLimitText
