#include "linkModel.h"

#include <algorithm>

namespace quillmer::bench {

LinkDirection::LinkDirection(const LinkParams& params, std::uint64_t seed)
    : m_params(params)
    , m_random(seed)
{
}

bool LinkDirection::lost()
{
    double rate = m_params.loss;
    if (m_params.bursts) {
        const GilbertElliott& ge = *m_params.bursts;
        m_bad = m_bad ? m_unit(m_random) >= ge.leaveBad : m_unit(m_random) < ge.enterBad;
        if (m_bad)
            rate = ge.lossInBad;
    }
    return rate > 0 && m_unit(m_random) < rate;
}

std::optional<LinkDirection::Time> LinkDirection::offer(Time now, std::int64_t bytes)
{
    const double nsPerByte = 8e9 / m_params.rateBitsPerSecond;
    // What still waits in the queue is what the sender has not finished by now.
    const Time backlogNs = std::max<Time>(0, m_senderFreeAt - now);
    const auto backlogBytes = std::int64_t(double(backlogNs) / nsPerByte);
    if (backlogBytes + bytes > m_params.queueBytes) {
        ++m_queueDrops;
        return std::nullopt;
    }
    m_senderFreeAt = std::max(now, m_senderFreeAt) + Time(double(bytes) * nsPerByte);
    if (lost()) {
        ++m_lossDrops;
        return std::nullopt;
    }
    Time arrival = m_senderFreeAt + m_params.delay.count();
    if (m_params.jitter.count() > 0) {
        const double spread = (m_unit(m_random) * 2.0 - 1.0) * double(m_params.jitter.count());
        arrival += Time(spread);
    }
    // Jitter never reorders: a packet leaves the wire no earlier than the one before it.
    arrival = std::max(arrival, m_lastArrival);
    m_lastArrival = arrival;
    return arrival;
}

} // namespace quillmer::bench
