/*
 * Builds a small routed network out of `ip` commands and lets a test disturb it while traffic
 * runs. The constructor makes three namespaces, links and addresses them, then adds routes and
 * forwarding; the destructor deletes them. Later changes to links, rules and addresses go through
 * the shell, while work that needs a socket or a socket table inside a namespace runs on a
 * short-lived thread that enters it first. The client's current address is derived from one flag,
 * which ICMP forging and address moves both rely on.
 */
#include "routedPath.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/udp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmer::test {

namespace {

// Goes through the shell with output discarded, so the exception's command text is the only trace
// of a failure. Any non-zero status throws.
void run(const QString& command)
{
    const QByteArray line = (command + QStringLiteral(" >/dev/null 2>&1")).toLocal8Bit();
    if (std::system(line.constData()) != 0)
        throw std::runtime_error("routed path: failed: " + command.toStdString());
}

// Adds the data up as big-endian 16-bit words and returns the complement in network order, ready
// to be copied into a header. The checksum field must be zero while this runs.
uint16_t internetChecksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += uint32_t(data[size - 1]) << 8;
    // Folding can carry again, hence the loop: 0x1ffff becomes 0x10000, then 1, and the complement
    // is 0xfffe.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// Runs `work` on a thread of its own inside namespace `ns`, and waits for it.
template <class Work>
void inNamespace(const QString& ns, Work work)
{
    // Entering a namespace changes only the calling thread, so a thread that ends afterwards
    // leaves the caller where it was. An exception leaving a thread would terminate the process,
    // so it is stored here and rethrown after the join.
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            RoutedPath::enter(ns);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

RoutedPath::RoutedPath(Family family, int hopMtu)
    : m_family(family)
{
    // The process id separates concurrent test processes and the serial separates objects within
    // one, giving names such as qm-rp-4242-0-c.
    static std::atomic<int> serial{0};
    const QString stem = QStringLiteral("qm-rp-%1-%2-").arg(::getpid()).arg(serial++);
    m_client = stem + u'c';
    m_router = stem + u'r';
    m_node = stem + u'n';
    // Checked before the try block, as there is nothing to remove yet.
    if (::geteuid() != 0)
        throw std::runtime_error("routed path: needs root");
    // The destructor does not run for an object whose constructor throws, so the catch block has
    // to remove whatever was made so far.
    try {
        for (const QString& ns : {m_client, m_router, m_node}) {
            run(QStringLiteral("ip netns add ") + ns);
            run(QStringLiteral("ip -n %1 link set lo up").arg(ns));
        }
        // client:eth0 <-> router:rc0, router:rn0 <-> node:eth0 (the narrow hop).
        run(QStringLiteral("ip -n %1 link add eth0 type veth peer name rc0 netns %2").arg(m_client, m_router));
        run(QStringLiteral("ip -n %1 link add rn0 type veth peer name eth0 netns %2").arg(m_router, m_node));
        // Both ends of the hop get the MTU, so the node does not send larger packets into it
        // either.
        run(QStringLiteral("ip -n %1 link set rn0 mtu %2").arg(m_router).arg(hopMtu));
        run(QStringLiteral("ip -n %1 link set eth0 mtu %2").arg(m_node).arg(hopMtu));
        const bool v6 = family == Family::ipv6;
        // `nodad` skips duplicate address detection; an IPv6 address would otherwise be tentative
        // at first and not yet usable.
        const QString add = v6 ? QStringLiteral("ip -n %1 addr add %2/64 dev %3 nodad")
                               : QStringLiteral("ip -n %1 addr add %2/24 dev %3");
        const QString clientSide = v6 ? QStringLiteral("fd79:0:0:1::") : QStringLiteral("10.79.0.");
        const QString nodeSide = v6 ? QStringLiteral("fd79:0:0:2::") : QStringLiteral("10.79.1.");
        // Each link has its own subnet. The router is 2 on the client's side and 1 on the node's,
        // and these are the gateways used below.
        run(add.arg(m_client, clientSide + u'1', QStringLiteral("eth0")));
        run(add.arg(m_router, clientSide + u'2', QStringLiteral("rc0")));
        run(add.arg(m_router, nodeSide + u'1', QStringLiteral("rn0")));
        run(add.arg(m_node, nodeSide + u'2', QStringLiteral("eth0")));
        run(QStringLiteral("ip -n %1 link set eth0 up").arg(m_client));
        run(QStringLiteral("ip -n %1 link set rc0 up").arg(m_router));
        run(QStringLiteral("ip -n %1 link set rn0 up").arg(m_router));
        run(QStringLiteral("ip -n %1 link set eth0 up").arg(m_node));
        // Routes come after the links are up, because a gateway must be reachable when its route
        // is added.
        const QString route = v6 ? QStringLiteral("ip -n %1 -6 route add default via %2")
                                 : QStringLiteral("ip -n %1 route add default via %2");
        run(route.arg(m_client, clientSide + u'2'));
        run(route.arg(m_node, nodeSide + u'1'));
        // Forwarding is a setting of each network namespace, so it is switched on inside the
        // router's and the host's stays as it was.
        run(QStringLiteral("ip netns exec %1 sysctl -qw %2")
                .arg(m_router,
                     v6 ? QStringLiteral("net.ipv6.conf.all.forwarding=1") : QStringLiteral("net.ipv4.ip_forward=1")));
    } catch (...) {
        removeNamespaces();
        throw;
    }
}

RoutedPath::~RoutedPath()
{
    removeNamespaces();
}

// Copes with a half-built path by skipping names that do not exist. A failed deletion is ignored,
// since this runs during destruction and while another exception is being handled.
void RoutedPath::removeNamespaces() const
{
    for (const QString& ns : {m_client, m_router, m_node}) {
        if (QFile::exists(QStringLiteral("/run/netns/") + ns))
            std::system((QStringLiteral("ip netns delete ") + ns + QStringLiteral(" >/dev/null 2>&1")).toLocal8Bit());
    }
}

QString RoutedPath::clientAddress() const
{
    if (m_family == Family::ipv6)
        return m_clientMoved ? QStringLiteral("fd79:0:0:1::3") : QStringLiteral("fd79:0:0:1::1");
    return m_clientMoved ? QStringLiteral("10.79.0.3") : QStringLiteral("10.79.0.1");
}

QString RoutedPath::nodeAddress() const
{
    return m_family == Family::ipv6 ? QStringLiteral("fd79:0:0:2::2") : QStringLiteral("10.79.1.2");
}

QString RoutedPath::nodeUrlHost() const
{
    return m_family == Family::ipv6 ? u'[' + nodeAddress() + u']' : nodeAddress();
}

// Affects sockets the thread opens from now on; those already open stay in the namespace they were
// created in. The descriptor is needed only for the switch itself, so it is closed either way.
void RoutedPath::enter(const QString& ns)
{
    const QByteArray path = QByteArray("/run/netns/") + ns.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!entered)
        throw std::runtime_error("routed path: cannot enter " + ns.toStdString());
}

void RoutedPath::sendHostUnreachable(quint16 clientPort, quint16 nodePort) const
{
    // The MTU field has no meaning for this code and stays zero.
    sendIcmp(clientPort, nodePort, ICMP_DEST_UNREACH, ICMP_HOST_ANO, 0);
}

void RoutedPath::sendFragmentationNeeded(quint16 clientPort, quint16 nodePort, int mtu) const
{
    sendIcmp(clientPort, nodePort, ICMP_DEST_UNREACH, ICMP_FRAG_NEEDED, mtu);
}

void RoutedPath::narrowHop(int mtu) const
{
    // Only the router's end changes, which is the one that limits packets forwarded to the node.
    run(QStringLiteral("ip -n %1 link set rn0 mtu %2").arg(m_router).arg(mtu));
}

void RoutedPath::silenceIcmp() const
{
    // The router's own ICMP errors are routed as its local traffic: a rule turns every such
    // route lookup into a black hole, so the message is never sent.
    run(m_family == Family::ipv6 ? QStringLiteral("ip -n %1 -6 rule add ipproto ipv6-icmp iif lo blackhole pref 100")
                                       .arg(m_router)
                                 : QStringLiteral("ip -n %1 rule add ipproto icmp iif lo blackhole pref 100")
                                       .arg(m_router));
}

void RoutedPath::dropTrafficToNode() const
{
    // A route to the single address is more specific than the link's /24 or /64, so it wins the
    // lookup and the link itself stays up.
    run(QStringLiteral("ip -n %1 %2 route add blackhole %3")
            .arg(m_router, m_family == Family::ipv6 ? QStringLiteral("-6") : QString(), nodeAddress()));
}

void RoutedPath::moveClientAddress()
{
    // Must be read before the flag flips, because clientAddress() answers with the new address
    // afterwards.
    const QString old = clientAddress();
    m_clientMoved = true;
    // The new address first, so that the link and its routes stay; then the old one goes.
    if (m_family == Family::ipv6) {
        run(QStringLiteral("ip -n %1 addr add %2/64 dev eth0 nodad").arg(m_client, clientAddress()));
        run(QStringLiteral("ip -n %1 addr del %2/64 dev eth0").arg(m_client, old));
        return;
    }
    // By default IPv4 removes the secondary addresses of a subnet along with its primary. The new
    // address is such a secondary, so without promotion deleting the old one would take both.
    run(QStringLiteral("ip netns exec %1 sysctl -qw net.ipv4.conf.eth0.promote_secondaries=1").arg(m_client));
    run(QStringLiteral("ip -n %1 addr add %2/24 dev eth0").arg(m_client, clientAddress()));
    run(QStringLiteral("ip -n %1 addr del %2/24 dev eth0").arg(m_client, old));
}

void RoutedPath::sendIcmp(quint16 clientPort, quint16 nodePort, uint8_t type, uint8_t code, int mtu) const
{
    // ICMP header, then the start of the datagram it is about: its IPv4 header and UDP header.
    uint8_t packet[8 + 20 + 8] = {};
    packet[0] = type;
    packet[1] = code;
    const uint16_t nextHopMtu = htons(uint16_t(mtu));
    // The next hop's MTU sits in bytes 6 and 7 of the ICMP header.
    std::memcpy(packet + 6, &nextHopMtu, sizeof nextHopMtu);
    auto* inner = reinterpret_cast<iphdr*>(packet + 8);
    inner->version = 4;
    inner->ihl = 5;
    // The quoted lengths agree with each other: 20 bytes of IPv4 header plus a UDP length of 1452,
    // itself 8 bytes of header and 1444 of payload.
    inner->tot_len = htons(1472);
    inner->frag_off = htons(IP_DF);
    inner->ttl = 63;
    inner->protocol = IPPROTO_UDP;
    // The quoted datagram travelled from client to node, so the client is its source. The kernel
    // finds the socket to notify by these addresses and ports.
    inet_pton(AF_INET, clientAddress().toLatin1().constData(), &inner->saddr);
    inet_pton(AF_INET, nodeAddress().toLatin1().constData(), &inner->daddr);
    inner->check = internetChecksum(packet + 8, 20);
    auto* udp = reinterpret_cast<udphdr*>(packet + 28);
    udp->source = htons(clientPort);
    udp->dest = htons(nodePort);
    udp->len = htons(1452);
    // Comes last, since it covers the whole message, including the inner header's checksum.
    const uint16_t checksum = internetChecksum(packet, sizeof packet);
    std::memcpy(packet + 2, &checksum, sizeof checksum);

    // The raw socket supplies only the ICMP part; the kernel adds the outer IPv4 header with the
    // router's address as source.
    inNamespace(m_router, [&] {
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
            throw std::runtime_error("routed path: no raw ICMP socket");
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, clientAddress().toLatin1().constData(), &to.sin_addr);
        const ssize_t sent = ::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
        if (sent != ssize_t(sizeof packet))
            throw std::runtime_error("routed path: the ICMP message was not sent");
    });
}

quint16 RoutedPath::clientPortTowards(quint16 nodePort) const
{
    quint16 port = 0;
    // The path says thread-self because /proc/self/net would show the main thread's namespace, not
    // the one this thread entered.
    inNamespace(m_client, [&] {
        // Lines of "sl local_address rem_address st ...", addresses as HEXADDR:HEXPORT.
        for (const char* table : {"/proc/thread-self/net/udp", "/proc/thread-self/net/udp6"}) {
            QFile file(QString::fromLatin1(table));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                // Drops the heading line, which has no colon in its second field, and the empty
                // piece after the last newline.
                if (fields.size() < 3 || !fields[1].contains(':'))
                    continue;
                bool ok = false;
                // Ports are in hexadecimal: a node port of 4433 appears as 1151. If several
                // sockets match, the last one read is returned.
                const uint remotePort = fields[2].split(':').value(1).toUInt(&ok, 16);
                if (ok && remotePort == nodePort)
                    port = quint16(fields[1].split(':').value(1).toUInt(nullptr, 16));
            }
        }
    });
    return port;
}

} // namespace quillmer::test
