// The display texts derived from a task, shared by the views, the Dock badge and the status item.
#include "model/syncTask.h"

#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace quillmer {

namespace {

constexpr quint64 kKiB = 1024;
constexpr quint64 kMiB = kKiB * 1024;
constexpr quint64 kGiB = kMiB * 1024;

} // namespace

QString SyncTask::compactBytes(qint64 bytes)
{
    // The magnitude as unsigned: negating the most negative int64 would overflow.
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    if (magnitude < kKiB)
        return QString::number(bytes) + u'B';
    if (magnitude < kMiB)
        return text::fixed(double(magnitude) / double(kKiB), 1) + u'K';
    if (magnitude < kGiB)
        return text::fixed(double(magnitude) / double(kMiB), 1) + u'M';
    return text::fixed(double(magnitude) / double(kGiB), 2) + u'G';
}

std::optional<QString> SyncTask::speedLabel() const
{
    if (status != SyncTaskStatus::uploading && status != SyncTaskStatus::hashing)
        return std::nullopt;
    if (!(speedBps > 0) || !std::isfinite(speedBps))
        return std::nullopt;
    // Converting a double at or past 2^63 to int64 is undefined; such a speed shows as the largest.
    constexpr double kLimit = 9223372036854775808.0;
    const qint64 whole = speedBps >= kLimit ? std::numeric_limits<qint64>::max() : qint64(speedBps);
    return compactBytes(whole) + u"/s";
}

// received × 100 ÷ size, truncated and clamped to 0…100. The product is taken in 128 bits: in
// 64 it would overflow for counts past 92 PB.
qint64 SyncTask::progressPercent() const
{
    if (sizeBytes < 1)
        return 0;
    __extension__ using Int128 = __int128;
    const Int128 percent = Int128(receivedBytes) * 100 / sizeBytes;
    return qint64(std::clamp<Int128>(percent, 0, 100));
}

QString SyncTask::sizeProgressLabel() const
{
    const qint64 percent = progressPercent();
    return compactBytes(receivedBytes) + u'/' + compactBytes(sizeBytes) + u" (" + QString::number(percent) + u"%)";
}

QString SyncTask::compositionLabel() const
{
    if (coverLocalPath || coverStatus != CoverAssetStatus::none)
        return u"视频+封面"_s;
    return u"仅视频"_s;
}

namespace {

QString lowerName(const std::optional<QString>& name)
{
    return name.value_or(QString()).toLower();
}

} // namespace

QString SyncTask::transportBadgeTitle() const
{
    const QString name = lowerName(transportName);
    if (name == u"quic")
        return u"QUIC"_s;
    if (name == u"http2" || name == u"http/2")
        return u"HTTP/2"_s;
    if (name == u"sftp")
        return u"SFTP"_s;
    if (name == u"api")
        return u"API(旧)"_s;
    if (!name.isEmpty())
        return name.toUpper();
    return sessionId ? u"节点直连"_s : u"未记录"_s;
}

QString SyncTask::transportDetailLabel() const
{
    const QString name = lowerName(transportName);
    if (name == u"quic")
        return u"节点直连 · QUIC/UDP（QLUP/1）"_s;
    if (name == u"http2" || name == u"http/2")
        return u"节点直连 · HTTP/2（QLUP/1）"_s;
    if (name == u"sftp")
        return u"节点直连 · SFTP（QLUP/1）"_s;
    if (name == u"api")
        return u"历史任务 · 曾走 api-relay（现已禁用中转）"_s;
    if (!name.isEmpty())
        return u"传输："_s + name;
    return sessionId ? u"节点直连（协议未写入台账）"_s : u"未记录（完成前失败或旧任务）"_s;
}

bool SyncTask::isDirectNodeTransport() const
{
    const QString name = lowerName(transportName);
    if (name == u"quic" || name == u"http2" || name == u"http/2" || name == u"sftp")
        return true;
    if (name == u"api")
        return false;
    return sessionId.has_value();
}

} // namespace quillmer
