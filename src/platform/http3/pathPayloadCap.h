#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstddef>

namespace quillmer {

// The largest UDP payload a QUIC connection lets ngtcp2's packet writer use now. ngtcp2 0.12's
// path MTU discovery only ever raises the packet size and has no black-hole detection: once it
// found 1,444 bytes, a path that narrows under a running connection (a VPN comes up, a route
// moves into a tunnel) loses every full-size packet, and ngtcp2 sends the lost data again at the
// same size for as long as the connection lives. The cap keeps the writer below what the path
// carries now:
// - narrowTo(): the kernel reported a datagram too large (EMSGSIZE: its first link refused one,
//   or an ICMP "fragmentation needed" arrived) and names the payload the path now carries; the
//   cap goes down to it, never below QUIC's least, 1,200 (an ICMP message claiming less, which
//   anyone on the path may forge, costs no more than the least size);
// - probeTimedOut(): ngtcp2's probe timer expired three times in a row with nothing acknowledged
//   while packets larger than 1,200 bytes were being sent: full-size packets are lost (a black
//   hole that sends no ICMP); the cap falls back to 1,200, which carries the lost data again;
//   where small packets are lost too the path is dead, and the connection's stall limit ends it;
// - raiseIfDue(): a lowered cap is lifted after kRaiseAfter, so full-size packets are tried
//   again (the path may have widened back); where it is still narrow, the same signals lower it
//   again at the cost of a few lost packets. A new connection discovers its size afresh.
// A peer on this machine has no path to narrow: the cap then stays where it started.
class PathPayloadCap {
public:
    static constexpr size_t kLeast = 1200;
    static constexpr ngtcp2_duration kRaiseAfter = 120 * NGTCP2_SECONDS;
    // Probe time-outs in a row with full-size packets in flight that count as a black hole: one
    // may be a late acknowledgement, and each waits twice as long as the one before (on a 40 ms
    // path three take about 0.7 s).
    static constexpr size_t kBlackHoleTimeouts = 3;

    PathPayloadCap(size_t largest, bool followsPath);

    size_t value() const { return m_cap; }
    bool lowered() const { return m_cap < m_largest; }

    // `timeouts` below: ngtcp2's probe time-outs in a row (reset by any acknowledgement); those
    // that passed before the cap last changed count no more.

    // True when the cap went down to `pathPayload` (at least kLeast).
    bool narrowTo(size_t pathPayload, size_t timeouts, ngtcp2_tstamp now);
    // `packetSize`: the size the writer uses now. True when the cap fell back to kLeast.
    bool probeTimedOut(size_t timeouts, size_t packetSize, ngtcp2_tstamp now);
    // True when a lowered cap was lifted to the start value.
    bool raiseIfDue(ngtcp2_tstamp now);

private:
    size_t m_largest;
    bool m_followsPath;
    size_t m_cap;
    ngtcp2_tstamp m_loweredAt = 0;
    size_t m_timeoutsAtChange = 0;
};

} // namespace quillmer
