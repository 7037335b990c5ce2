#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <deque>

namespace quillmer {

// A ceiling on the stream data a QUIC connection keeps in flight: gain × the smallest RTT seen ×
// the highest delivery rate of the last ten round trips (the path's bandwidth-delay product),
// never below a few packets.
//
// ngtcp2 0.12's BBR sizes its window at about twice that product plus bursts, and probes above
// it without reacting to loss: where the bottleneck's queue is about one product deep the
// queue stands full and overflows at each probe, and one packet in six of ours is dropped
// there. Held under the ceiling, the sender still fills the path but leaves the queue room.
//
// The delivery rate is the connection's own count of the bytes acknowledgements take out of
// flight over the last two smallest round trips, not ngtcp2's per-acknowledgement sample (with
// the queue standing full it read up to twice the link's rate: 47 MB/s on a 25 MB/s link, which
// raised the ceiling with the queue it was to keep down) nor the acknowledged stream offsets
// (a lost packet holds its stream's offset back, then a round trip's bytes count at once).
// The writer asks allowsStreamData() before handing stream data to ngtcp2; acknowledgements,
// control frames and ngtcp2's own retransmissions are never held back.
class InFlightCeiling {
public:
    // Counts bytes that acknowledgements took out of flight at `now`; `minRtt` is the
    // connection's smallest round trip so far (UINT64_MAX while there is none).
    void delivered(uint64_t bytes, ngtcp2_tstamp now, ngtcp2_duration minRtt);
    // Takes the connection's current estimates; called before each burst of writes.
    void observe(const ngtcp2_conn_stat& stat, ngtcp2_tstamp now);
    // Whether more stream data may be sent now. True while the path is not yet measured.
    bool allowsStreamData(const ngtcp2_conn_stat& stat) const;
    // The ceiling in bytes; 0 while the path is not yet measured (no ceiling).
    uint64_t bytes() const { return m_ceiling; }

    // Gain over the measured product: room for delayed and bunched acknowledgements and for
    // RTT jitter, under the two products a one-product queue and the path hold together.
    static constexpr double kGain = 1.5;

private:
    // The delivered bytes counted so far, at a moment.
    struct Mark {
        ngtcp2_tstamp at;
        uint64_t delivered;
    };

    // A rate measured (bytes per second) at a moment of the clock that stands still in pauses.
    struct Rate {
        ngtcp2_tstamp at;
        uint64_t rate;
    };

    uint64_t m_delivered = 0;
    std::deque<Mark> m_marks; // oldest first, spanning a little more than the rate's span
    std::deque<Rate> m_rates; // the window's candidates for the highest, highest first
    ngtcp2_duration m_paused = 0; // the pauses so far, which do not age a rate
    uint64_t m_ceiling = 0;
};

} // namespace quillmer
