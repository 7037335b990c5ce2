#include "platform/http3/inFlightCeiling.h"

#include <algorithm>

namespace quillmer {

namespace {

// The delivery rate's window, in round trips, as BBR keeps its bandwidth estimate.
constexpr uint64_t kRateWindowRtts = 10;
// The span, in smallest round trips, over which delivered bytes make one rate: long enough
// that acknowledgements the peer or the path bunch together do not read as a faster link.
constexpr uint64_t kRateSpanRtts = 2;
// Never fewer packets in flight than this: a slow start or a short RTT must not stall on it.
constexpr uint64_t kFloorPackets = 16;

} // namespace

void InFlightCeiling::delivered(uint64_t bytes, ngtcp2_tstamp now, ngtcp2_duration minRtt)
{
    // After a pause (nothing delivered for a span: between chunks or uploads) the rate starts
    // afresh, and the pause does not age the highest rate: the path did not get slower.
    const ngtcp2_duration span = kRateSpanRtts * minRtt;
    if (!m_marks.empty() && minRtt != UINT64_MAX && now - m_marks.back().at > span) {
        m_paused += now - m_marks.back().at;
        m_marks.clear();
    }
    m_delivered += bytes;
    if (m_marks.empty() || m_marks.back().at != now)
        m_marks.push_back({now, m_delivered});
    else
        m_marks.back().delivered = m_delivered;
}

void InFlightCeiling::observe(const ngtcp2_conn_stat& stat, ngtcp2_tstamp now)
{
    if (stat.min_rtt == 0 || stat.min_rtt == UINT64_MAX || stat.first_rtt_sample_ts == UINT64_MAX)
        return;
    // The writer's clock may have been read just before the last acknowledgement's.
    if (!m_marks.empty())
        now = std::max(now, m_marks.back().at);
    // The rate over the span that ends now, from the newest mark at least a span old; older
    // marks go.
    const ngtcp2_duration span = kRateSpanRtts * stat.min_rtt;
    while (m_marks.size() >= 2 && now - m_marks[1].at >= span)
        m_marks.pop_front();
    if (m_marks.empty() || now - m_marks.front().at < span)
        return; // not measured over a whole span yet
    const ngtcp2_duration elapsed = now - m_marks.front().at;
    const uint64_t rate = uint64_t(double(m_delivered - m_marks.front().delivered) * double(NGTCP2_SECONDS)
                                   / double(elapsed));
    // The highest rate of the window, on a clock that stands still while nothing is delivered:
    // rates in decreasing order, each the highest since it was measured.
    const ngtcp2_tstamp active = now - m_paused;
    const uint64_t window = kRateWindowRtts * std::max<uint64_t>(stat.smoothed_rtt, stat.min_rtt);
    while (!m_rates.empty() && m_rates.back().rate <= rate)
        m_rates.pop_back();
    m_rates.push_back({active, rate});
    while (m_rates.front().at + window < active)
        m_rates.pop_front();
    const uint64_t highest = m_rates.front().rate;
    if (highest == 0)
        return;
    const double product = double(highest) * double(stat.min_rtt) / double(NGTCP2_SECONDS);
    const uint64_t floor = kFloorPackets * std::max<uint64_t>(stat.max_tx_udp_payload_size, 1200);
    m_ceiling = std::max(uint64_t(kGain * product), floor);
}

bool InFlightCeiling::allowsStreamData(const ngtcp2_conn_stat& stat) const
{
    return m_ceiling == 0 || stat.bytes_in_flight < m_ceiling;
}

} // namespace quillmer
