#include "platform/http3/inFlightCeiling.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

constexpr ngtcp2_duration kMs = NGTCP2_MILLISECONDS;

// ngtcp2's statistics of a connection with a measured path: `rate` bytes a second delivered,
// `minRtt` the smallest round trip, `inFlight` bytes unacknowledged.
ngtcp2_conn_stat measured(uint64_t rate, ngtcp2_duration minRtt, uint64_t inFlight = 0)
{
    ngtcp2_conn_stat stat{};
    stat.min_rtt = minRtt;
    stat.smoothed_rtt = minRtt;
    stat.first_rtt_sample_ts = 1;
    stat.delivery_rate_sec = rate;
    stat.max_tx_udp_payload_size = 1452;
    stat.bytes_in_flight = inFlight;
    return stat;
}

TEST(InFlightCeiling, HoldsStreamDataAtTheGainTimesTheMeasuredProduct)
{
    const uint64_t product40ms = 250'000; // 6.25 MB/s × 40 ms
    const uint64_t ceiling = uint64_t(InFlightCeiling::kGain * double(product40ms));
    const struct {
        const char* name;
        ngtcp2_conn_stat stat;
        uint64_t expected; // 0: no ceiling
    } cases[] = {
        {"no RTT sample yet",
         [] {
             ngtcp2_conn_stat s = measured(6'250'000, UINT64_MAX);
             s.first_rtt_sample_ts = UINT64_MAX;
             return s;
         }(),
         0},
        {"no delivery rate yet", measured(0, 40 * kMs), 0},
        {"6.25 MB/s at 40 ms", measured(6'250'000, 40 * kMs), ceiling},
        {"a product under a few packets keeps the floor", measured(10'000, 1 * kMs), 16 * 1452},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InFlightCeiling limit;
        limit.observe(c.stat, 1'000 * kMs);
        EXPECT_EQ(limit.bytes(), c.expected);
        ngtcp2_conn_stat full = c.stat;
        full.bytes_in_flight = c.expected ? c.expected : 100 * 1'000'000;
        EXPECT_EQ(limit.allowsStreamData(full), c.expected == 0);
        full.bytes_in_flight -= 1;
        EXPECT_TRUE(limit.allowsStreamData(full));
    }
}

TEST(InFlightCeiling, KeepsTheHighestRateOfTenRoundTripsThenFollowsTheRateAgain)
{
    InFlightCeiling limit;
    ngtcp2_tstamp now = 1'000 * kMs;
    limit.observe(measured(6'250'000, 40 * kMs), now);
    const uint64_t high = limit.bytes();
    // A lower sample (a loss, a pause between chunks) within ten round trips leaves it.
    now += 200 * kMs;
    limit.observe(measured(3'000'000, 40 * kMs), now);
    EXPECT_EQ(limit.bytes(), high);
    // Once ten round trips passed without a higher one, the rate now measured counts.
    now += 300 * kMs;
    limit.observe(measured(3'000'000, 40 * kMs), now);
    EXPECT_EQ(limit.bytes(), uint64_t(InFlightCeiling::kGain * 120'000));
}

} // namespace
} // namespace quillmer
