#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace quillmer::bench {

// Bursty loss: a two-state chain with a Good and a Bad state. Each packet first moves the chain
// (Good -> Bad with `enterBad`, Bad -> Good with `leaveBad`), then is lost with the state's rate:
// the link's Bernoulli rate in Good, `lossInBad` in Bad.
struct GilbertElliott {
    double enterBad = 0;
    double leaveBad = 1;
    double lossInBad = 0;
};

struct LinkParams {
    double rateBitsPerSecond = 100e6;
    std::chrono::nanoseconds delay{0}; // one way
    std::chrono::nanoseconds jitter{0}; // each packet's delay varies uniformly within ±jitter
    double loss = 0; // Bernoulli rate, 0..1
    std::optional<GilbertElliott> bursts;
    std::int64_t queueBytes = 0; // drop-tail limit of the bytes waiting to be sent
};

// One direction of an emulated link: a sender serialising packets at the rate cap from a
// drop-tail queue, a wire with a fixed delay plus jitter that never reorders, and random loss
// on the wire (a lost packet has used its share of the rate). Times are nanoseconds on any
// monotonic clock; packets must be offered in non-decreasing time.
class LinkDirection {
public:
    using Time = std::int64_t;

    LinkDirection(const LinkParams& params, std::uint64_t seed);

    // When the packet arrives at the far end, or none when it is dropped (queue full or lost).
    std::optional<Time> offer(Time now, std::int64_t bytes);

    std::int64_t queueDrops() const { return m_queueDrops; }
    std::int64_t lossDrops() const { return m_lossDrops; }

private:
    bool lost();

    LinkParams m_params;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
    Time m_senderFreeAt = 0;
    Time m_lastArrival = 0;
    bool m_bad = false;
    std::int64_t m_queueDrops = 0;
    std::int64_t m_lossDrops = 0;
};

} // namespace quillmer::bench
