#pragma once

#include <QString>

#include <cstdint>

namespace quillmer::test {

// A path through a router, in three network namespaces of this test's own: client, router and
// node, joined by veth pairs, nothing routed out of them. The router forwards between its two
// links; the link from the router to the node carries at most `hopMtu` bytes per packet, so a
// larger packet that may not be fragmented is dropped there and answered with ICMP
// "fragmentation needed" (IPv4) or "packet too big" (IPv6), as a tunnel or a VPN on the way does.
// Needs root and `ip`; the constructor throws std::runtime_error when the path cannot be made.
// The namespaces go with the object.
class RoutedPath {
public:
    enum class Family { ipv4, ipv6 };

    RoutedPath(Family family, int hopMtu);
    ~RoutedPath();
    RoutedPath(const RoutedPath&) = delete;
    RoutedPath& operator=(const RoutedPath&) = delete;

    const QString& clientNs() const { return m_client; }
    const QString& nodeNs() const { return m_node; }
    // Address literals: the client's, and the node's as a URL host ("[...]" for IPv6).
    QString clientAddress() const;
    QString nodeAddress() const;
    QString nodeUrlHost() const;

    // Sends, from the router, one ICMP "host unreachable" about a UDP datagram from the client's
    // `clientPort` to the node's `nodePort`, as a router or firewall on the way may. It is the
    // "host administratively prohibited" code, which the kernel reports to a connected socket
    // as EHOSTUNREACH; the plain "host unreachable" code reaches only sockets that ask for ICMP
    // errors. IPv4 only.
    void sendHostUnreachable(quint16 clientPort, quint16 nodePort) const;
    // Sends, from the router, one ICMP "fragmentation needed" naming `mtu` about such a datagram,
    // as anyone on the path may forge one. IPv4 only.
    void sendFragmentationNeeded(quint16 clientPort, quint16 nodePort, int mtu) const;

    // Lowers the MTU of the hop from the router to the node to `mtu`: the router drops a larger
    // packet and answers with ICMP, as a tunnel or a VPN that comes up on the way does.
    void narrowHop(int mtu) const;
    // The router sends no ICMP from now on, as one whose messages a firewall filters: a hop
    // narrowed after this drops larger packets without a word (a black hole).
    void silenceIcmp() const;
    // Drops every packet the router would forward to the node, without a word, as a middlebox
    // that stops passing UDP does.
    void dropTrafficToNode() const;
    // Gives the client a new address on its link and takes the one it had away, as a laptop that
    // moves to another network; clientAddress() names the new one.
    void moveClientAddress();

    // The local port of the one UDP socket in the client namespace connected to the node's
    // `nodePort`; 0 when there is none.
    quint16 clientPortTowards(quint16 nodePort) const;

    // Moves the calling thread into the named namespace; throws when it cannot.
    static void enter(const QString& ns);

private:
    void removeNamespaces() const;
    void sendIcmp(quint16 clientPort, quint16 nodePort, uint8_t type, uint8_t code, int mtu) const;

    Family m_family;
    QString m_client;
    QString m_router;
    QString m_node;
    bool m_clientMoved = false;
};

} // namespace quillmer::test
