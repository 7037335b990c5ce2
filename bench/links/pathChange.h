#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmer::bench {

// A change of the emulated path in the middle of a transfer, as a laptop's path changes while
// an upload runs. It fires once the client side has offered `afterUdpBytes` bytes of IPv4 UDP
// since the change was (re-)armed, and holds until it is armed again:
// - mtuDrop: the path's MTU falls from the link's 1,500 to `mtu` (a VPN comes up, a route moves
//   to a tunnel); a larger UDP packet that may not be fragmented is dropped, and with `icmp` its
//   sender gets ICMP "fragmentation needed" as from a router, without it nothing (a black hole).
//   UDP packets that may be fragmented pass, as a router's fragments would, and so does TCP, as
//   through a tunnel that clamps TCP's segment size (as VPNs do): the node's HTTPS requests
//   keep working, and what is measured is what QUIC makes of the narrower path.
// - forgedFragmentationNeeded: the packet that fires it is carried as usual, and its sender also
//   gets one ICMP "fragmentation needed" naming `mtu` (which anyone on the path can send).
// - udpDrop: every UDP packet from then on is dropped, both ways (a middlebox that stops
//   passing UDP after a while); TCP and ICMP pass.
// IPv6 packets are never touched.
struct PathChange {
    enum class Kind { none, mtuDrop, forgedFragmentationNeeded, udpDrop };
    Kind kind = Kind::none;
    std::int64_t afterUdpBytes = 0;
    int mtu = 0;
    bool icmp = true;

    // "mtu-drop:BYTES:MTU:icmp", "mtu-drop:BYTES:MTU:silent", "forged-frag-needed:BYTES:MTU" or
    // "udp-drop:BYTES"; Kind::none when the text is none of these.
    static PathChange parse(const std::string& text);
};

// What becomes of one packet read from one side of the link.
struct PathVerdict {
    bool carry = true; // forwarded to the other side
    bool answerFragmentationNeeded = false; // the sender gets ICMP "fragmentation needed"
    int mtu = 0; // the MTU that answer names
};

// The state of one PathChange over the run: armed, then fired.
class PathChangeState {
public:
    explicit PathChangeState(PathChange change)
        : m_change(change)
    {
    }

    // Restores the path and counts the UDP bytes from zero again (a new upload begins).
    void arm();
    // Judges one IPv4 or IPv6 packet; `fromClient` says which side sent it. `nowNs` is the
    // monotonic time, noted when the change fires.
    PathVerdict judge(const unsigned char* packet, size_t size, bool fromClient, std::int64_t nowNs);
    // When the change fired since it was last armed (CLOCK_MONOTONIC, ns), 0 while it has not.
    std::int64_t firedAtNs() const { return m_firedAtNs; }

private:
    PathChange m_change;
    std::int64_t m_udpBytes = 0;
    std::int64_t m_firedAtNs = 0;
};

} // namespace quillmer::bench
