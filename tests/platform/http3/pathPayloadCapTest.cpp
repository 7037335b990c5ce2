/*
 * These tests drive a cap on UDP payload size with made-up reports, time-out counts and clock
 * values, so no socket or waiting is involved. A size reported by the kernel or a run of probe
 * time-outs lowers the cap, and time passing raises it again. The boolean results say whether the
 * value changed.
 */
#include "platform/http3/pathPayloadCap.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// Any base well above zero would do, since the tests only step forward from it.
constexpr ngtcp2_tstamp kStart = 1000 * NGTCP2_SECONDS;

TEST(PathPayloadCap, FollowsWhatThePathCarriesNeverBelowQuicsLeast)
{
    const struct {
        const char* name;
        size_t reported; // by the kernel after EMSGSIZE
        size_t expected;
    } cases[] = {
        {"a tunnel of 1,400", 1372, 1372},
        {"the least MTU an ICMP message may name", 524, 1200},
        {"no narrower than now", 1452, 1452},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathPayloadCap cap(1452, true);
        // The call returns true only if the cap moved: 1372 and 524 lower it, to 1372 and 1200,
        // while 1452 leaves it alone.
        EXPECT_EQ(cap.narrowTo(c.reported, 0, kStart), c.expected < 1452);
        EXPECT_EQ(cap.value(), c.expected);
    }
    // Built with false, the cap ignores both the report and ten time-outs.
    PathPayloadCap loopback(65000, false);
    EXPECT_FALSE(loopback.narrowTo(1372, 0, kStart));
    EXPECT_FALSE(loopback.probeTimedOut(10, 65000, kStart));
    EXPECT_EQ(loopback.value(), 65000u);
}

TEST(PathPayloadCap, FallsBackAfterThreeProbeTimeOutsWithFullSizePacketsAndTriesAgainLater)
{
    PathPayloadCap cap(1452, true);
    EXPECT_FALSE(cap.probeTimedOut(2, 1444, kStart));
    EXPECT_FALSE(cap.probeTimedOut(3, 1200, kStart)) << "packets of the least size: the path is dead, not narrow";
    EXPECT_TRUE(cap.probeTimedOut(3, 1444, kStart));
    EXPECT_EQ(cap.value(), 1200u);
    EXPECT_FALSE(cap.raiseIfDue(kStart + PathPayloadCap::kRaiseAfter - 1));
    EXPECT_TRUE(cap.raiseIfDue(kStart + PathPayloadCap::kRaiseAfter));
    EXPECT_EQ(cap.value(), 1452u);
    EXPECT_FALSE(cap.raiseIfDue(kStart + 2 * PathPayloadCap::kRaiseAfter)) << "already at the top";

    // Time-outs that passed before the path was found narrower do not count against the new size.
    PathPayloadCap narrowed(1452, true);
    EXPECT_TRUE(narrowed.narrowTo(1372, 2, kStart));
    // The count stood at 2 when the path narrowed, so 4 means two new time-outs and 5 the three
    // that are needed.
    EXPECT_FALSE(narrowed.probeTimedOut(4, 1372, kStart));
    EXPECT_TRUE(narrowed.probeTimedOut(5, 1372, kStart));
    // After an acknowledgement restarted the count, three new ones do.
    PathPayloadCap acked(1452, true);
    EXPECT_TRUE(acked.narrowTo(1372, 2, kStart));
    // A count of 0 clears the remembered 2; otherwise 3 would read as one new time-out.
    EXPECT_FALSE(acked.probeTimedOut(0, 1372, kStart));
    EXPECT_TRUE(acked.probeTimedOut(3, 1372, kStart));
}

} // namespace
} // namespace quillmer
