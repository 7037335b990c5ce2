#include "platform/http3/inFlightCeiling.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

constexpr ngtcp2_duration kMs = NGTCP2_MILLISECONDS;

// ngtcp2's statistics of a connection: `minRtt` the smallest round trip, `inFlight` bytes
// unacknowledged. Its own delivery rate sample reads far above the link, as it does when the
// bottleneck's queue stands full: the ceiling must not follow it.
ngtcp2_conn_stat measured(ngtcp2_duration minRtt, uint64_t inFlight = 0)
{
    ngtcp2_conn_stat stat{};
    stat.min_rtt = minRtt;
    stat.smoothed_rtt = minRtt;
    stat.first_rtt_sample_ts = minRtt == UINT64_MAX ? UINT64_MAX : 1;
    stat.delivery_rate_sec = 50'000'000;
    stat.max_tx_udp_payload_size = 1452;
    stat.bytes_in_flight = inFlight;
    return stat;
}

// Acknowledgements that take `rate` bytes a second out of flight, from `from` for `duration`, in
// bunches every `every`; the writer looks at the statistics at each and half-way between two, as
// it sends more often than acknowledgements come. Returns the end.
ngtcp2_tstamp deliver(InFlightCeiling& limit, uint64_t rate, ngtcp2_tstamp from, ngtcp2_duration duration,
                      ngtcp2_duration minRtt, ngtcp2_duration every = kMs)
{
    ngtcp2_tstamp now = from;
    for (; now < from + duration; now += every) {
        limit.delivered(rate * every / NGTCP2_SECONDS, now, minRtt);
        limit.observe(measured(minRtt), now);
        limit.observe(measured(minRtt), now + every / 2);
    }
    return now;
}

TEST(InFlightCeiling, HoldsStreamDataAtTheGainTimesTheMeasuredProduct)
{
    const uint64_t product40ms = 250'000; // 6.25 MB/s × 40 ms
    const ngtcp2_tstamp start = 1'000 * kMs;

    InFlightCeiling unmeasured;
    unmeasured.delivered(10'000, start, UINT64_MAX);
    unmeasured.observe(measured(UINT64_MAX), start + 100 * kMs);
    EXPECT_EQ(unmeasured.bytes(), 0u) << "no RTT sample yet";

    InFlightCeiling young;
    deliver(young, 6'250'000, start, 70 * kMs, 40 * kMs);
    EXPECT_EQ(young.bytes(), 0u) << "not measured over two round trips yet";
    EXPECT_TRUE(young.allowsStreamData(measured(40 * kMs, 100'000'000)));

    InFlightCeiling steady;
    deliver(steady, 6'250'000, start, 500 * kMs, 40 * kMs);
    const uint64_t ceiling = steady.bytes();
    EXPECT_NEAR(double(ceiling), InFlightCeiling::kGain * double(product40ms), 0.01 * double(ceiling));
    EXPECT_FALSE(steady.allowsStreamData(measured(40 * kMs, ceiling)));
    EXPECT_TRUE(steady.allowsStreamData(measured(40 * kMs, ceiling - 1)));

    // Acknowledgements bunched every 20 ms (a peer that delays them, a path that batches them)
    // read as the same link.
    InFlightCeiling bunched;
    deliver(bunched, 6'250'000, start, 500 * kMs, 40 * kMs, 20 * kMs);
    EXPECT_NEAR(double(bunched.bytes()), double(ceiling), 0.01 * double(ceiling));

    InFlightCeiling tiny;
    deliver(tiny, 10'000, start, 100 * kMs, 1 * kMs);
    EXPECT_EQ(tiny.bytes(), 16u * 1452) << "a product under a few packets keeps the floor";
}

TEST(InFlightCeiling, KeepsTheHighestRateOfTenRoundTripsAndAPauseDoesNotAgeIt)
{
    InFlightCeiling limit;
    ngtcp2_tstamp now = deliver(limit, 6'250'000, 1'000 * kMs, 400 * kMs, 40 * kMs);
    const uint64_t high = limit.bytes();
    // Nothing delivered for a second (between uploads), then a slow restart: the rate of
    // before still holds within ten round trips of delivery.
    now = deliver(limit, 1'000'000, now + 1'000 * kMs, 200 * kMs, 40 * kMs);
    EXPECT_EQ(limit.bytes(), high);
    // Ten round trips of a slower path: the ceiling follows it.
    deliver(limit, 3'000'000, now, 600 * kMs, 40 * kMs);
    EXPECT_LT(limit.bytes(), high * 6 / 10);
    EXPECT_GT(limit.bytes(), high * 4 / 10);
}

TEST(InFlightCeiling, ADipAsTheHighestRateAgesOutKeepsTheNextHighestOfTheWindow)
{
    // 6.25 MB/s, then a little less for most of the window, then a loss slows delivery just as
    // the 6.25 ages out: the ceiling keeps to the 6.0 of the window, not to the dip.
    InFlightCeiling limit;
    ngtcp2_tstamp now = deliver(limit, 6'250'000, 1'000 * kMs, 200 * kMs, 40 * kMs);
    now = deliver(limit, 6'000'000, now, 390 * kMs, 40 * kMs);
    deliver(limit, 2'000'000, now, 100 * kMs, 40 * kMs);
    EXPECT_GE(limit.bytes(), uint64_t(InFlightCeiling::kGain * 5'900'000 * 0.040));
}

} // namespace
} // namespace quillmer
