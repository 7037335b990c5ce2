// The link emulator itself, end to end: linkEmulator.sh with the real forwarder between two
// namespaces, UDP datagrams sent from the client side and received on the node side in this
// process (one clock for both ends), checked for delay, loss rate, rate cap and order. Needs
// root, /dev/net/tun and `ip`; skipped with a message elsewhere.
#include "linkNamespace.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace quillmer::bench {
namespace {

// The kernel stamps each datagram on arrival (SO_TIMESTAMPNS, wall clock), so the receiving
// thread's own scheduling stays out of the figures; the sender stamps with the same clock.
using Clock = std::chrono::system_clock;

struct Arrival {
    quint32 sequence;
    double latencyMs;
    Clock::time_point at;
};

// linkEmulator.sh running with the given forwarder options until the object goes.
class EmulatedLink {
public:
    explicit EmulatedLink(const QStringList& options)
    {
        QStringList args{QStringLiteral(QUILLMER_LINK_FORWARDER)};
        args += options;
        // The command prints the namespaces and waits for a line on stdin (or its end).
        args += {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo \"$QUILLMER_LINK_CLIENT_NS $QUILLMER_LINK_NODE_NS $QUILLMER_LINK_NODE_ADDR "
                                "$QUILLMER_LINK_FORWARDER_PID\"; read _")};
        m_process.start(QStringLiteral(QUILLMER_LINK_EMULATOR), args);
        if (!m_process.waitForReadyRead(15000))
            return;
        const QStringList names = QString::fromLocal8Bit(m_process.readLine()).trimmed().split(u' ');
        if (names.size() == 4) {
            clientNs = names[0];
            nodeNs = names[1];
            nodeAddress = names[2];
            forwarderPid = names[3].toInt();
        }
    }

    ~EmulatedLink() { stop(false); }

    // Ends the command (its stdin closes), or signals the script itself with SIGTERM.
    void stop(bool signalled)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (signalled)
            m_process.terminate();
        else
            m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000)) {
            m_process.terminate();
            m_process.waitForFinished(15000);
        }
    }

    QString clientNs;
    QString nodeNs;
    QString nodeAddress;
    pid_t forwarderPid = 0;

private:
    QProcess m_process;
};

// The node side's address on `port`, as a UDP socket takes it.
sockaddr_in nodeTarget(const EmulatedLink& link, quint16 port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, link.nodeAddress.toLatin1().constData(), &target.sin_addr);
    return target;
}

// Sends `count` datagrams of `bytes` (IP packet size) from the client side, one every `gap`,
// each carrying its sequence number and send time; returns what the node side received, in
// order of arrival.
std::vector<Arrival> sendDatagrams(const EmulatedLink& link, int count, int bytes, std::chrono::microseconds gap)
{
    constexpr int kHeaders = 28; // IPv4 + UDP
    const sockaddr_in target = nodeTarget(link, 47000);

    int receiver = -1;
    {
        const NetworkNamespaceVisit nodeSide(link.nodeNs);
        receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int buffer = 8 << 20;
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        if (::bind(receiver, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
            return {};
    }
    const timeval tick{0, 100000};
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    const int on = 1;
    ::setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);

    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        enterNetworkNamespace(link.clientNs);
        // Sent on time also when other work loads every core: a stalled sender would leave the
        // link idle and then overflow its queue in one burst, which says nothing about the link.
        const sched_param priority{5};
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        std::vector<char> payload(size_t(bytes - kHeaders), 'q');
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + gap * i);
            const qint64 sentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                                      .count();
            const quint32 sequence = quint32(i);
            std::memcpy(payload.data(), &sequence, sizeof sequence);
            std::memcpy(payload.data() + sizeof sequence, &sentNs, sizeof sentNs);
            ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        }
        ::close(fd);
    });

    std::vector<Arrival> arrivals;
    std::vector<char> buffer(65536);
    const Clock::time_point quietAfter = start + gap * count + std::chrono::seconds(1);
    while (Clock::now() < quietAfter) {
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(receiver, &message, 0);
        if (n < 12)
            continue;
        Clock::time_point at = Clock::now();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                at = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            }
        }
        quint32 sequence = 0;
        qint64 sentNs = 0;
        std::memcpy(&sequence, buffer.data(), sizeof sequence);
        std::memcpy(&sentNs, buffer.data() + sizeof sequence, sizeof sentNs);
        const double latency = double(
                                   std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count()
                                   - sentNs)
            / 1e6;
        arrivals.push_back(Arrival{sequence, latency, at});
    }
    sender.join();
    ::close(receiver);
    return arrivals;
}

bool inOrder(const std::vector<Arrival>& arrivals)
{
    return std::is_sorted(arrivals.begin(), arrivals.end(),
                          [](const Arrival& a, const Arrival& b) { return a.sequence < b.sequence; })
        && std::adjacent_find(arrivals.begin(), arrivals.end(),
                              [](const Arrival& a, const Arrival& b) { return a.sequence == b.sequence; })
        == arrivals.end();
}

// A busy machine can hold the forwarder back a few milliseconds now and then, so upper bounds
// are checked on the 95th percentile.
double percentile(const std::vector<double>& sorted, double p)
{
    return sorted[size_t(double(sorted.size() - 1) * p)];
}

std::vector<double> latencies(const std::vector<Arrival>& arrivals)
{
    std::vector<double> values;
    for (const Arrival& a : arrivals)
        values.push_back(a.latencyMs);
    std::sort(values.begin(), values.end());
    return values;
}

class LinkEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the link emulator needs root (network namespaces, TUN devices); skipped";
        if (::access("/dev/net/tun", R_OK | W_OK) != 0 || !QFile::exists(QStringLiteral("/usr/sbin/ip")))
            GTEST_SKIP() << "the link emulator needs /dev/net/tun and ip(8); skipped";
    }
};

TEST_F(LinkEmulatorTest, DelaysEachPacketByHalfTheRttDropsTheLossRateAndKeepsOrder)
{
    EmulatedLink link({QStringLiteral("--rate-mbit"), QStringLiteral("100"), QStringLiteral("--rtt-ms"),
                       QStringLiteral("40"), QStringLiteral("--loss-percent"), QStringLiteral("10"),
                       QStringLiteral("--seed"), QStringLiteral("5")});
    ASSERT_FALSE(link.nodeNs.isEmpty());
    const std::vector<Arrival> arrivals = sendDatagrams(link, 2000, 200, std::chrono::microseconds(500));

    const double lossRate = 1.0 - double(arrivals.size()) / 2000;
    EXPECT_NEAR(lossRate, 0.10, 0.025);
    EXPECT_TRUE(inOrder(arrivals));
    const std::vector<double> values = latencies(arrivals);
    ASSERT_FALSE(values.empty());
    EXPECT_GE(values.front(), 19.9); // never early
    EXPECT_NEAR(values[values.size() / 2], 20.0, 1.0); // one way: half the RTT
}

TEST_F(LinkEmulatorTest, JitterSpreadsTheDelayWithoutReordering)
{
    EmulatedLink link({QStringLiteral("--rate-mbit"), QStringLiteral("100"), QStringLiteral("--rtt-ms"),
                       QStringLiteral("40"), QStringLiteral("--jitter-ms"), QStringLiteral("10")});
    ASSERT_FALSE(link.nodeNs.isEmpty());
    const std::vector<Arrival> arrivals = sendDatagrams(link, 500, 200, std::chrono::milliseconds(2));

    EXPECT_EQ(arrivals.size(), 500u);
    EXPECT_TRUE(inOrder(arrivals));
    const std::vector<double> values = latencies(arrivals);
    ASSERT_FALSE(values.empty());
    // ±5 ms each way around 20 ms; order-keeping only ever holds a packet back, which lifts the
    // median to about 21 ms. The median, not the slowest packets, bounds the delay from above: on a
    // busy machine the forwarder wakes late now and then, which stretches the tail but leaves the
    // middle where the link puts it (a delay of 20 to 30 ms would put it at about 26 ms).
    EXPECT_GE(values.front(), 14.9);
    EXPECT_LE(values[values.size() / 2], 24.0) << "95th percentile " << percentile(values, 0.95);
    EXPECT_GT(percentile(values, 0.95) - values.front(), 6.0);
}

TEST_F(LinkEmulatorTest, CapsTheRateAndBoundsTheQueue)
{
    // 8 Mbit/s is 1 MB/s; offered 2 MB/s for a second, so about half is dropped at the queue.
    EmulatedLink link({QStringLiteral("--rate-mbit"), QStringLiteral("8"), QStringLiteral("--rtt-ms"),
                       QStringLiteral("10"), QStringLiteral("--queue-bytes"), QStringLiteral("50000")});
    ASSERT_FALSE(link.nodeNs.isEmpty());
    constexpr int kBytes = 1000;
    const std::vector<Arrival> arrivals = sendDatagrams(link, 2000, kBytes, std::chrono::microseconds(500));
    ASSERT_GT(arrivals.size(), 100u);

    // While the queue holds packets they leave it back to back, one packet's time at the cap
    // apart; the median gap between arrivals is that time, whatever idle moments lie between.
    std::vector<double> gaps;
    for (size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(arrivals[i].at - arrivals[i - 1].at).count());
    std::sort(gaps.begin(), gaps.end());
    const double mbit = kBytes * 8 / gaps[gaps.size() / 2] / 1e6;
    EXPECT_NEAR(mbit, 8.0, 0.4);
    EXPECT_NEAR(double(arrivals.size()) / 2000, 0.5, 0.06);
    EXPECT_TRUE(inOrder(arrivals));
    // The queue holds at most 50,000 bytes: 50 ms at 1 MB/s, plus 1 ms to send the packet itself
    // and 5 ms of delay (and a few ms for a busy machine). Offered twice the rate, the queue stays
    // full, so most packets wait that long; an unbounded queue would make the median wait half a
    // second. The median, not the slowest packets, is judged: on a busy machine the forwarder
    // wakes late now and then (a 95th percentile of 125 ms was seen beside a parallel build).
    const std::vector<double> values = latencies(arrivals);
    EXPECT_LE(values[values.size() / 2], 5.0 + 50.0 + 1.0 + 4.0) << "95th percentile " << percentile(values, 0.95);
}

TEST_F(LinkEmulatorTest, LeavesNoNamespaceBehindWhenTheCommandEndsOrOnASignal)
{
    for (const bool signalled : {false, true}) {
        EmulatedLink link(
            {QStringLiteral("--rate-mbit"), QStringLiteral("10"), QStringLiteral("--rtt-ms"), QStringLiteral("10")});
        ASSERT_FALSE(link.nodeNs.isEmpty());
        EXPECT_TRUE(QFile::exists(QStringLiteral("/run/netns/") + link.nodeNs));
        link.stop(signalled);
        EXPECT_FALSE(QFile::exists(QStringLiteral("/run/netns/") + link.clientNs)) << "signalled " << signalled;
        EXPECT_FALSE(QFile::exists(QStringLiteral("/run/netns/") + link.nodeNs)) << "signalled " << signalled;
    }
}

TEST_F(LinkEmulatorTest, ANarrowHopBehindTheNodeSideAnswersThatThePacketIsTooBig)
{
    struct Case {
        const char* name;
        QStringList options;
        int mtu;
        int headers; // IP and ICMP echo headers
        QString answer; // how ping words the router's ICMP message
    };
    const Case cases[] = {
        {"IPv4, fragmentation needed", {}, 1400, 28, QStringLiteral("mtu = 1400")},
        {"IPv6, packet too big", {QStringLiteral("--ipv6")}, 1280, 48, QStringLiteral("mtu=1280")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedLink link(c.options
                          + QStringList{QStringLiteral("--node-hop-mtu"), QString::number(c.mtu),
                                        QStringLiteral("--rate-mbit"), QStringLiteral("10"), QStringLiteral("--rtt-ms"),
                                        QStringLiteral("10")});
        ASSERT_FALSE(link.nodeNs.isEmpty());
        EXPECT_EQ(link.nodeAddress.contains(u':'), c.options.contains(QStringLiteral("--ipv6")));
        // A ping that may not be fragmented: one that fills a packet of the hop's MTU passes, one
        // byte more does not.
        const auto ping = [&](int size) {
            QProcess p;
            p.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), link.clientNs, QStringLiteral("ping"),
                     QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                     QStringLiteral("5"), QStringLiteral("-M"), QStringLiteral("do"), QStringLiteral("-s"),
                     QString::number(size), link.nodeAddress});
            p.waitForFinished(15000);
            return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()));
        };
        EXPECT_EQ(ping(c.mtu - c.headers).first, 0);
        const auto [status, output] = ping(c.mtu - c.headers + 1);
        EXPECT_NE(status, 0);
        EXPECT_TRUE(output.contains(c.answer)) << output.toStdString();
        // The node side's router goes too.
        QString routerNs = link.nodeNs;
        routerNs.replace(QStringLiteral("-h-"), QStringLiteral("-n-"));
        EXPECT_TRUE(QFile::exists(QStringLiteral("/run/netns/") + routerNs));
        link.stop(false);
        for (const QString& ns : {link.clientNs, routerNs, link.nodeNs})
            EXPECT_FALSE(QFile::exists(QStringLiteral("/run/netns/") + ns)) << ns.toStdString();
    }
}

TEST_F(LinkEmulatorTest, AnswersOnePacketMidTransferWithHostUnreachable)
{
    EmulatedLink link({QStringLiteral("--unreachable-after-udp-bytes"), QStringLiteral("5000"),
                       QStringLiteral("--rate-mbit"), QStringLiteral("10"), QStringLiteral("--rtt-ms"),
                       QStringLiteral("10")});
    ASSERT_FALSE(link.nodeNs.isEmpty());
    const sockaddr_in target = nodeTarget(link, 47001);
    int receiver = -1;
    {
        const NetworkNamespaceVisit nodeSide(link.nodeNs);
        receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(receiver, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    }
    int sender = -1;
    {
        const NetworkNamespaceVisit clientSide(link.clientNs);
        sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(sender, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    }

    // 40 datagrams of 472 bytes (500 on the wire): the tenth brings them to 5,000 bytes. A connected
    // socket learns of the ICMP message on a later send, which then does not go out; it is sent
    // again, as QUIC would send its frames again.
    const std::vector<char> payload(472, 'u');
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        if (::send(sender, payload.data(), payload.size(), 0) < 0) {
            EXPECT_EQ(errno, EHOSTUNREACH);
            ++refused;
            ASSERT_EQ(::send(sender, payload.data(), payload.size(), 0), ssize_t(payload.size()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(refused, 1);

    // Read until nothing more comes for a second.
    const timeval wait{1, 0};
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    int received = 0;
    std::vector<char> buffer(2048);
    while (::recv(receiver, buffer.data(), buffer.size(), 0) == ssize_t(payload.size()))
        ++received;
    EXPECT_EQ(received, 39); // all but the one the router answered
    ::close(sender);
    ::close(receiver);
}

// A UDP socket of the client side connected to the node side's `port`, which may not fragment
// (as QUIC's), and the node side's socket bound there.
struct UdpPair {
    UdpPair(const EmulatedLink& link, quint16 port)
    {
        const sockaddr_in target = nodeTarget(link, port);
        {
            const NetworkNamespaceVisit nodeSide(link.nodeNs);
            receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            bound = ::bind(receiver, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
        }
        const timeval wait{0, 300000};
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const NetworkNamespaceVisit clientSide(link.clientNs);
        sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int probe = IP_PMTUDISC_DO;
        ::setsockopt(sender, IPPROTO_IP, IP_MTU_DISCOVER, &probe, sizeof probe);
        connected = ::connect(sender, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    }
    ~UdpPair()
    {
        ::close(sender);
        ::close(receiver);
    }

    // Sends one datagram of `packetBytes` on the wire (IPv4 and UDP headers included) whose
    // first byte is `tag`; 0 when it went out, else the errno.
    int send(int packetBytes, char tag) const
    {
        std::vector<char> payload(size_t(packetBytes - 28), tag);
        return ::send(sender, payload.data(), payload.size(), 0) < 0 ? errno : 0;
    }
    // The tags of the datagrams received until none comes for 300 ms.
    std::string received() const
    {
        std::string tags;
        std::vector<char> buffer(2048);
        while (::recv(receiver, buffer.data(), buffer.size(), 0) > 0)
            tags += buffer[0];
        return tags;
    }
    // The error an ICMP message left on the client side's socket (read, and so cleared), or 0.
    int pendingError() const
    {
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(sender, SOL_SOCKET, SO_ERROR, &error, &size);
        return error;
    }
    // The path MTU the client side's kernel knows for the node side.
    int pathMtu() const
    {
        int mtu = 0;
        socklen_t size = sizeof mtu;
        return ::getsockopt(sender, IPPROTO_IP, IP_MTU, &mtu, &size) == 0 ? mtu : -1;
    }

    int sender = -1;
    int receiver = -1;
    bool bound = false;
    bool connected = false;
};

// Whether a TCP connection from the client side to the node side's `port` is established.
bool tcpConnects(const EmulatedLink& link, quint16 port)
{
    const sockaddr_in target = nodeTarget(link, port);
    int listener = -1;
    {
        const NetworkNamespaceVisit nodeSide(link.nodeNs);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0
            || ::listen(listener, 1) != 0) {
            ::close(listener);
            return false;
        }
    }
    const NetworkNamespaceVisit clientSide(link.clientNs);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    ::close(listener);
    return ok;
}

TEST_F(LinkEmulatorTest, ChangesThePathMidTransferAndRestoresItWhenArmedAgain)
{
    // The change fires on the client side's second full-size datagram (3,000 UDP bytes offered,
    // 2,000 asked). What the socket then learned (a pending error from an ICMP message), the
    // kernel's answer to one more full-size datagram, what arrived and the path MTU the kernel
    // knows tell the cases apart. After a SIGUSR1 the path is as at the start until 2,000 bytes
    // more.
    struct Case {
        const char* name;
        QString change;
        int icmpError; // the socket's pending error after the second datagram
        int fullSizeAfter; // errno of the third, full-size datagram's send (0: sent)
        int small; // then one small datagram, of this size on the wire
        std::string arrived; // tags of what reached the node side: '1', '2', '3', 's'
        int pathMtu;
        bool restoredWhenArmed; // 'r' arrives after SIGUSR1 (the kernel forgets no MTU it learned)
    };
    const Case cases[] = {
        {"MTU 1,500 to 1,400 with ICMP", QStringLiteral("mtu-drop:2000:1400:icmp"), EMSGSIZE, EMSGSIZE, 1400, "1s",
         1400, false},
        {"MTU 1,500 to 1,400, a black hole", QStringLiteral("mtu-drop:2000:1400:silent"), 0, 0, 1400, "1s", 1500, true},
        // The forged message names 552: the datagram that drew it arrives, but the kernel now
        // refuses anything larger.
        {"one forged fragmentation needed at 552", QStringLiteral("forged-frag-needed:2000:552"), EMSGSIZE, EMSGSIZE,
         552, "12s", 552, false},
        {"UDP dropped", QStringLiteral("udp-drop:2000"), 0, 0, 500, "1", 1500, true},
    };
    quint16 port = 47010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedLink link({QStringLiteral("--path-change"), c.change, QStringLiteral("--rate-mbit"),
                           QStringLiteral("10"), QStringLiteral("--rtt-ms"), QStringLiteral("10")});
        ASSERT_FALSE(link.nodeNs.isEmpty());
        const UdpPair udp(link, ++port);
        ASSERT_TRUE(udp.bound && udp.connected);
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
        EXPECT_EQ(udp.send(1500, '1'), 0);
        pause();
        EXPECT_EQ(udp.send(1500, '2'), 0);
        pause();
        EXPECT_EQ(udp.pendingError(), c.icmpError);
        EXPECT_EQ(udp.send(1500, '3'), c.fullSizeAfter);
        EXPECT_EQ(udp.send(c.small, 's'), 0);
        EXPECT_EQ(udp.received(), c.arrived);
        EXPECT_EQ(udp.pathMtu(), c.pathMtu);
        // TCP passes whatever became of UDP.
        EXPECT_TRUE(tcpConnects(link, ++port));

        ASSERT_EQ(::kill(link.forwarderPid, SIGUSR1), 0);
        pause();
        EXPECT_EQ(udp.send(1500, 'r') == 0 && udp.received() == "r", c.restoredWhenArmed);
    }
}

} // namespace
} // namespace quillmer::bench
