/*
 * Holds one size limit that two loss signals lower and a timer lifts, each call returning true
 * only when it changed the limit. A lowering stamps the time and the time-out count, against which
 * later calls measure.
 */
#include "platform/http3/pathPayloadCap.h"

#include <algorithm>

namespace quillmer {

PathPayloadCap::PathPayloadCap(size_t largest, bool followsPath)
    : m_largest(std::max(largest, kLeast))
    , m_followsPath(followsPath)
    , m_cap(m_largest)
{
}

bool PathPayloadCap::narrowTo(size_t pathPayload, size_t timeouts, ngtcp2_tstamp now)
{
    const size_t size = std::max(pathPayload, kLeast);
    // An equal or larger report leaves the time stamp alone, so it cannot postpone the raise.
    if (!m_followsPath || size >= m_cap)
        return false;
    m_cap = size;
    m_loweredAt = now;
    m_timeoutsAtChange = timeouts;
    return true;
}

bool PathPayloadCap::probeTimedOut(size_t timeouts, size_t packetSize, ngtcp2_tstamp now)
{
    // An acknowledgement restarted the count: every time-out from here on is new.
    m_timeoutsAtChange = std::min(m_timeoutsAtChange, timeouts);
    // If the cap last changed at 2 time-outs, the fallback needs a count of 5.
    if (!m_followsPath || timeouts < m_timeoutsAtChange + kBlackHoleTimeouts || packetSize <= kLeast
        || m_cap <= kLeast) {
        return false;
    }
    m_cap = kLeast;
    m_loweredAt = now;
    m_timeoutsAtChange = timeouts;
    return true;
}

bool PathPayloadCap::raiseIfDue(ngtcp2_tstamp now)
{
    if (!lowered() || now < m_loweredAt + kRaiseAfter)
        return false;
    m_cap = m_largest;
    m_timeoutsAtChange = 0;
    return true;
}

} // namespace quillmer
