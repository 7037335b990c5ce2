#include "platform/http3/inFlightCeiling.h"

#include <algorithm>

namespace quillmer {

namespace {

// The delivery rate's window, in round trips, as BBR keeps its bandwidth estimate.
constexpr uint64_t kRateWindowRtts = 10;
// Never fewer packets in flight than this: a slow start or a short RTT must not stall on it.
constexpr uint64_t kFloorPackets = 16;

} // namespace

void InFlightCeiling::observe(const ngtcp2_conn_stat& stat, ngtcp2_tstamp now)
{
    if (stat.delivery_rate_sec == 0 || stat.min_rtt == 0 || stat.min_rtt == UINT64_MAX
        || stat.first_rtt_sample_ts == UINT64_MAX)
        return;
    const uint64_t window = kRateWindowRtts * std::max<uint64_t>(stat.smoothed_rtt, stat.min_rtt);
    if (stat.delivery_rate_sec >= m_maxRate || now - m_maxRateAt > window) {
        m_maxRate = stat.delivery_rate_sec;
        m_maxRateAt = now;
    }
    const double product = double(m_maxRate) * double(stat.min_rtt) / double(NGTCP2_SECONDS);
    const uint64_t floor = kFloorPackets * std::max<uint64_t>(stat.max_tx_udp_payload_size, 1200);
    m_ceiling = std::max(uint64_t(kGain * product), floor);
}

bool InFlightCeiling::allowsStreamData(const ngtcp2_conn_stat& stat) const
{
    return m_ceiling == 0 || stat.bytes_in_flight < m_ceiling;
}

} // namespace quillmer
