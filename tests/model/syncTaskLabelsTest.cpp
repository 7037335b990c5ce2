/*
 * Checks the short texts shown for a sync task: byte counts, speed, progress, transport and
 * composition. Sizes, speeds and progress use the same units, so the borders tested for
 * compactBytes matter to the other labels too. The tables pair field values with the exact text
 * and include extremes that would expose an overflow.
 */
#include "model/syncTask.h"

#include "jsonFixture.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using namespace quillmer;

namespace {

// A comma-decimal locale for Qt and, where the system has one, for the C library too.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale returns null for a locale that is not installed, so the first one that exists
        // is taken. With none, only Qt uses the decimal comma.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name))
                break;
        }
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(m_saved);
    }

private:
    // A default-built QLocale takes the current default, and members are built before the
    // constructor body runs, so this holds the locale from before the change.
    QLocale m_saved;
};

SyncTask task()
{
    SyncTask t;
    t.sizeBytes = 1048576;
    return t;
}

} // namespace

// The unit is chosen before rounding, so 1048575 shows as 1024.0K and not 1.0M. Below 1024 the
// sign is kept, but from one K up it is dropped. The smallest 64-bit value has no positive
// counterpart, so its magnitude can't be had by plain negation.
TEST(SyncTaskLabels, CompactBytesBordersIgnoreTheLocale)
{
    // Needs a name, since a temporary would restore the locale before the cases run.
    const CommaDecimalLocale locale;
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {-5, "-5B"},
        {-1023, "-1023B"},
        {1024, "1.0K"},
        {1280, "1.2K"}, // an exact tie rounds to even, as printf does
        {1536, "1.5K"},
        {-2048, "2.0K"},
        {1048575, "1024.0K"},
        {1048576, "1.0M"},
        {1073741823, "1024.0M"},
        {1073741824, "1.00G"},
        {5368709120, "5.00G"},
        {std::numeric_limits<qint64>::max(), "8589934592.00G"},
        {std::numeric_limits<qint64>::min(), "8589934592.00G"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncTask::compactBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Speeds are cut to whole bytes, so 999.9 gives 999B/s, and 0.4 is positive and still shows as
// 0B/s. 1e30 is beyond 64 bits and gives the same text as the largest value.
TEST(SyncTaskLabels, SpeedShowsOnlyWhileHashingOrUploadingWithAPositiveSpeed)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        SyncTaskStatus status;
        double speed;
        const char* label;
    } cases[] = {
        {SyncTaskStatus::uploading, 999.9, "999B/s"},
        {SyncTaskStatus::uploading, 1536.0, "1.5K/s"},
        {SyncTaskStatus::hashing, 0.4, "0B/s"},
        {SyncTaskStatus::uploading, 1e30, "8589934592.00G/s"},
        // Infinite is no measurement: the row shows none, as the status item and badge show "…".
        {SyncTaskStatus::uploading, inf, nullptr},
        {SyncTaskStatus::uploading, 0.0, nullptr},
        {SyncTaskStatus::uploading, -10.0, nullptr},
        {SyncTaskStatus::uploading, std::numeric_limits<double>::quiet_NaN(), nullptr},
        {SyncTaskStatus::verifying, 1000.0, nullptr},
        {SyncTaskStatus::finalizing, 1000.0, nullptr},
        {SyncTaskStatus::waiting, 1000.0, nullptr},
    };
    for (const auto& c : cases) {
        SyncTask t = task();
        t.status = c.status;
        t.speedBps = c.speed;
        const auto expected = c.label ? std::optional(QString::fromUtf8(c.label)) : std::nullopt;
        EXPECT_EQ(t.speedLabel(), expected) << c.speed;
    }
}

// The percentage is cut, not rounded, and kept within 0 to 100, while the byte counts are shown
// unclamped, as in 1.5K/1000B. A size of zero gives 0% and must not be divided by. With max / 2 of
// max, plain double arithmetic would give 50 where 49 is right.
TEST(SyncTaskLabels, SizeProgressTruncatesAndClampsThePercentage)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 received;
        qint64 size;
        const char* label;
    } cases[] = {
        {524288, 1048576, "512.0K/1.0M (50%)"},
        {1048575, 1048576, "1024.0K/1.0M (99%)"},
        {0, 0, "0B/0B (0%)"},
        {10, 0, "10B/0B (0%)"},
        {1500, 1000, "1.5K/1000B (100%)"},
        {-5, 1000, "-5B/1000B (0%)"},
        // received × 100 does not fit in 64 bits here.
        {max / 2, max, "4294967296.00G/8589934592.00G (49%)"},
        {max - 1, max, "8589934592.00G/8589934592.00G (99%)"},
    };
    for (const auto& c : cases) {
        SyncTask t;
        t.receivedBytes = c.received;
        t.sizeBytes = c.size;
        EXPECT_EQ(t.sizeProgressLabel(), QString::fromUtf8(c.label)) << c.label;
    }
}

// The names quic, http/2 and sftp count as direct even without a session id, and api does not even
// with one. For an unknown or missing name the session id decides. Names are not trimmed, so a
// leading space makes quic unknown; the badge is then upper-cased while the detail keeps the given
// spelling.
TEST(SyncTaskLabels, TransportTextsFollowTheLowerCasedName)
{
    struct Case {
        const char* name;
        bool session;
        const char* badge;
        const char* detail;
        bool direct;
    } cases[] = {
        {"quic", false, "QUIC", "节点直连 · QUIC/UDP（QLUP/1）", true},
        {"HTTP/2", false, "HTTP/2", "节点直连 · HTTP/2（QLUP/1）", true},
        {"http2", true, "HTTP/2", "节点直连 · HTTP/2（QLUP/1）", true},
        {"SFTP", false, "SFTP", "节点直连 · SFTP（QLUP/1）", true},
        {"Api", true, "API(旧)", "历史任务 · 曾走 api-relay（现已禁用中转）", false},
        {"rsync", true, "RSYNC", "传输：rsync", true},
        {"Rsync", false, "RSYNC", "传输：rsync", false},
        {" quic", true, " QUIC", "传输： quic", true},
        {"", true, "节点直连", "节点直连（协议未写入台账）", true},
        {nullptr, true, "节点直连", "节点直连（协议未写入台账）", true},
        {nullptr, false, "未记录", "未记录（完成前失败或旧任务）", false},
    };
    for (const auto& c : cases) {
        SyncTask t = task();
        if (c.name)
            t.transportName = QString::fromUtf8(c.name);
        if (c.session)
            t.sessionId = QStringLiteral("s-1");
        EXPECT_EQ(t.transportBadgeTitle(), QString::fromUtf8(c.badge)) << c.badge;
        EXPECT_EQ(t.transportDetailLabel(), QString::fromUtf8(c.detail)) << c.detail;
        EXPECT_EQ(t.isDirectNodeTransport(), c.direct) << c.badge;
    }
}

TEST(SyncTaskLabels, CompositionCountsABoundPathOrAnyCoverState)
{
    SyncTask t = task();
    EXPECT_EQ(t.compositionLabel(), QStringLiteral("仅视频"));
    t.coverStatus = CoverAssetStatus::skipped;
    EXPECT_EQ(t.compositionLabel(), QStringLiteral("视频+封面"));
    // Back to none, so that only the path can account for the next result.
    t.coverStatus = CoverAssetStatus::none;
    // A null string still fills the optional, and being set is what counts, not the text.
    t.coverLocalPath = QString();
    EXPECT_EQ(t.compositionLabel(), QStringLiteral("视频+封面"));
}
