/*
 * Turns a text into a path change and then judges packets against it from their raw IP header
 * bytes. Until the change fires, judge() adds up the client's UDP packets and lets everything
 * through; from the firing packet on it applies the rule of the change's kind. A firing time of 0
 * means "not fired yet", which is why arm() can restart the whole cycle by clearing two numbers.
 */
#include "pathChange.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

namespace quillmer::bench {

namespace {

bool isIpv4(const unsigned char* packet, size_t size)
{
    // The high half of the first byte is the IP version: 0x45 >> 4 is 4. The 20 bytes are the
    // shortest IPv4 header, so a true result also makes the header bytes read below available.
    return size >= 20 && packet[0] >> 4 == 4;
}

bool isIpv4Udp(const unsigned char* packet, size_t size)
{
    return isIpv4(packet, size) && size >= 28 && packet[9] == IPPROTO_UDP;
}

bool mayNotFragment(const unsigned char* packet)
{
    // Reads byte 6 without a length check, so the packet must have passed isIpv4() first.
    return packet[6] & 0x40; // DF
}

} // namespace

PathChange PathChange::parse(const std::string& text)
{
    PathChange change;
    long long bytes = 0;
    int mtu = 0;
    char mode[16] = {};
    // The count of converted fields tells the forms apart: "mtu-drop:5000:1280:icmp" gives 3, but
    // without the mode it gives 2 and ends as Kind::none. %15s leaves room for the terminating
    // zero in mode.
    if (std::sscanf(text.c_str(), "mtu-drop:%lld:%d:%15s", &bytes, &mtu, mode) == 3
        && (std::string(mode) == "icmp" || std::string(mode) == "silent")) {
        change.kind = Kind::mtuDrop;
        change.icmp = std::string(mode) == "icmp";
    } else if (std::sscanf(text.c_str(), "forged-frag-needed:%lld:%d", &bytes, &mtu) == 2) {
        change.kind = Kind::forgedFragmentationNeeded;
    } else if (std::sscanf(text.c_str(), "udp-drop:%lld", &bytes) == 1) {
        change.kind = Kind::udpDrop;
    } else {
        return PathChange{};
    }
    // The ICMP message carries the MTU in 16 bits; a path narrower than IPv4's minimum
    // datagram (68) does not exist.
    if (bytes < 0 || (change.kind != Kind::udpDrop && (mtu < 68 || mtu > 65535)))
        return PathChange{};
    change.afterUdpBytes = bytes;
    change.mtu = mtu;
    return change;
}

void PathChangeState::arm()
{
    m_udpBytes = 0;
    m_firedAtNs = 0;
}

PathVerdict PathChangeState::judge(const unsigned char* packet, size_t size, bool fromClient, std::int64_t nowNs)
{
    PathVerdict verdict;
    if (m_change.kind == PathChange::Kind::none || !isIpv4(packet, size))
        return verdict;
    const bool udp = isIpv4Udp(packet, size);
    bool firesNow = false;
    if (m_firedAtNs == 0 && fromClient && udp) {
        // Whole packets count, IP header included, and the one that reaches the limit is already
        // judged by the new rule. With a limit of 3000 and packets of 1200 bytes, the third makes
        // 3600 and fires; under udpDrop it is itself dropped. A limit of 0 fires on the client's
        // first UDP packet.
        m_udpBytes += std::int64_t(size);
        if (m_udpBytes >= m_change.afterUdpBytes) {
            m_firedAtNs = nowNs;
            firesNow = true;
            std::fprintf(stderr, "quillmer-link-forwarder: the path changed after %lld UDP bytes\n",
                         static_cast<long long>(m_udpBytes));
        }
    }
    if (m_firedAtNs == 0)
        return verdict;
    switch (m_change.kind) {
    case PathChange::Kind::mtuDrop:
        // A packet of exactly the MTU still fits: with 1280, one of 1280 bytes passes and one of
        // 1281 does not. The sender's side is not asked, so this holds both ways.
        if (udp && size > size_t(m_change.mtu) && mayNotFragment(packet)) {
            verdict.carry = false;
            verdict.answerFragmentationNeeded = m_change.icmp;
            verdict.mtu = m_change.mtu;
        }
        break;
    case PathChange::Kind::forgedFragmentationNeeded:
        // Once, for the packet that fired it; the path itself stays as it was.
        if (firesNow) {
            verdict.answerFragmentationNeeded = true;
            verdict.mtu = m_change.mtu;
        }
        break;
    case PathChange::Kind::udpDrop:
        verdict.carry = !udp;
        break;
    case PathChange::Kind::none:
        break;
    }
    return verdict;
}

} // namespace quillmer::bench
