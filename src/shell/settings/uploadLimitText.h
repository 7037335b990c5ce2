#pragma once

#include "model/syncProfile.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace quillmer {

// The texts and conversions of the upload limits in the settings window: byte rates as text,
// the speed-limit field in MB/s and the captions naming the account's own limits. Pure.
namespace UploadLimitText {

// "%.0f MB/s" from 10 MiB/s on, "%.1f MB/s" from 1 MiB/s on ("." whatever the locale), else
// whole KiB/s truncated toward zero followed by " KB/s" (negative rates too).
QString formatBps(qint64 bps);

// The stored limit (bytes per second) in MB/s.
double speedLimitFieldValue(qint64 bps);
// MB/s to bytes per second, truncated toward zero; negative or not a number gives 0. A value
// too large for 64 bits gives the largest (the field refuses such entries before this).
qint64 speedLimitBps(double megabytesPerSecond);

// The largest MB/s the field accepts: 2^43 MB/s and more have no 64-bit byte value.
inline constexpr double fieldLimitMBps = 8796093022208.0;

// The field's text for a stored limit: the fewest fraction digits that read back as the same
// stored value, so nothing is lost by showing it (0.04 MB/s stays 0.04, 1.25 stays 1.25).
QString fieldText(qint64 bps, const QLocale& locale = QLocale());
// What a committed field text stores: none when the text is not a number (empty included), is
// not finite, or is 2^43 MB/s or more, so the stored limit is kept; else the bytes per second.
std::optional<qint64> parseField(const QString& text, const QLocale& locale = QLocale());

// The account's concurrency as the upload engine counts it (8 when the profile names none).
int accountConcurrency(const std::optional<SyncProfile>& profile);
// "限制同时上传的分片数；不会超过账号上限（当前 N）".
QString concurrencyCaption(const std::optional<SyncProfile>& profile);
// The account's rate limit when it sets one (present and at least 1), else the general note.
QString speedCaption(const std::optional<SyncProfile>& profile);

} // namespace UploadLimitText

} // namespace quillmer
