/*
 * Sends batches of datagrams over real loopback sockets and checks that sizes, contents and order
 * survive, whichever kernel offloads are in use. A sender is connected or bound, a batch is
 * started with a segment size, packets are written in place and added until one completes the
 * batch, and a flush sends it. Reading goes either through a batch socket's callback or through a
 * plain socket that shows the single datagrams. Waits are bounded, so a lost datagram fails a
 * comparison instead of hanging the test.
 */
#include "platform/http3/udpBatchSocket.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmer {
namespace {

// Port 0 makes the kernel pick a free port at bind time, so tests running side by side do not
// collide; the real port is read back afterwards.
sockaddr_in loopback(quint16 port = 0)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Reads the storage as an IPv4 address, which holds for the loopback sockets used here.
quint16 portOf(const sockaddr_storage& address)
{
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Gives up after two seconds. Both a time-out and a poll error return false, which ends the read
// loops built on it.
bool waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 2000) == 1;
}

// A plain UDP socket on 127.0.0.1 without GRO: each read is one datagram, as the wire carries it.
class PlainReceiver {
public:
    PlainReceiver()
    {
        // Bound to port 0, so the chosen port has to be fetched with getsockname before a sender
        // can aim at it.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback();
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~PlainReceiver() { ::close(m_fd); }
    quint16 port() const { return m_port; }

    // Returns up to `count` datagrams in order of arrival, and fewer if the socket stays silent
    // for two seconds or a read fails.
    std::vector<QByteArray> read(size_t count)
    {
        std::vector<QByteArray> datagrams;
        // Larger than any UDP datagram, so nothing is cut short and the sizes compared are those
        // on the wire.
        char buffer[65536];
        while (datagrams.size() < count && waitReadable(m_fd)) {
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (size < 0)
                break;
            datagrams.emplace_back(buffer, qsizetype(size));
        }
        return datagrams;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// Five full packets and a shorter last one, each filled with its own byte.
std::vector<QByteArray> packets(size_t segment)
{
    std::vector<QByteArray> result;
    // With a segment of 1200 this gives five packets of 1200 bytes, 'a' to 'e', and one of 300.
    // Distinct fill bytes reveal a swap or a wrong split.
    for (char fill = 'a'; fill < 'f'; ++fill)
        result.emplace_back(qsizetype(segment), fill);
    result.emplace_back(qsizetype(segment / 4), 'z');
    return result;
}

TEST(UdpBatchSocket, ABatchArrivesAsTheDatagramsWrittenWithOrWithoutOffload)
{
    constexpr size_t kSegment = 1200;
    const std::vector<QByteArray> sent = packets(kSegment);
    struct Case {
        bool gso; // the sender hands the batch to the kernel in one call
        bool gro; // the receiver is a batch socket, which takes coalesced runs
        bool addressed; // the sender is unconnected and names the destination, as a server does
    };
    // Covers both settings of each offload on connected sockets, then repeats two of the
    // combinations with an explicit destination.
    for (const Case& c : {Case{true, true, false}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(testing::Message() << "gso " << c.gso << ", gro " << c.gro << ", addressed " << c.addressed);
        // Both receivers exist in each case, but only the one whose port is chosen below gets the
        // traffic.
        PlainReceiver plain;
        UdpBatchSocket batchReceiver;
        quint16 port = plain.port();
        if (c.gro) {
            const sockaddr_in any = loopback();
            batchReceiver.bindTo(reinterpret_cast<const sockaddr*>(&any), sizeof any);
            port = portOf(batchReceiver.localAddress());
        }

        UdpBatchSocket sender;
        const sockaddr_in target = loopback(port);
        sockaddr_storage to{};
        std::memcpy(&to, &target, sizeof target);
        // An unconnected sender hands the destination to startBatch; a connected one leaves it
        // out. A sockaddr_storage is passed with the length of the IPv4 address inside it.
        if (c.addressed) {
            const sockaddr_in any = loopback();
            sender.bindTo(reinterpret_cast<const sockaddr*>(&any), sizeof any);
            sender.startBatch(kSegment, &to, sizeof target);
        } else {
            sender.connectTo(reinterpret_cast<const sockaddr*>(&target), sizeof target);
            sender.startBatch(kSegment);
        }
        // Switched off before any packet is added, so the whole batch takes the path without
        // offload.
        if (!c.gso)
            sender.disableSegmentationOffload();

        for (size_t i = 0; i < sent.size(); ++i) {
            // The bytes go straight into the batch's own buffer, and addPacket then takes only
            // their length. The space must be asked for again for each packet, since it moves on
            // as the batch grows.
            std::memcpy(sender.packetSpace(), sent[i].constData(), size_t(sent[i].size()));
            // Only the short last packet completes the batch.
            EXPECT_EQ(sender.addPacket(size_t(sent[i].size())), i + 1 == sent.size());
        }
        ASSERT_EQ(sender.flush(), UdpBatchSocket::SendOutcome::sent);
        EXPECT_FALSE(sender.pending());
        // Still on after the flush where it was left on, so the batch was not sent by falling back
        // to single datagrams for good.
        EXPECT_EQ(sender.segmentationOffload(), c.gso) << "loopback offers GSO";

        std::vector<QByteArray> received;
        if (c.gro) {
            // A coalesced run can yield several datagrams from one read, and the batch may also
            // arrive in several reads, so this counts datagrams, not reads.
            while (received.size() < sent.size() && waitReadable(batchReceiver.fd())) {
                const auto outcome = batchReceiver.receive([&](const UdpBatchSocket::Datagram& d) {
                    // Each datagram must name the sender's port, also when it was split out of a
                    // coalesced run.
                    EXPECT_EQ(portOf(d.from), portOf(sender.localAddress()));
                    received.emplace_back(reinterpret_cast<const char*>(d.data), qsizetype(d.size));
                    return true;
                });
                // The callback accepts everything, so each call must end because the socket is
                // empty.
                ASSERT_EQ(outcome, UdpBatchSocket::ReadOutcome::drained);
            }
        } else {
            received = plain.read(sent.size());
        }
        // Compares number, order, length and content at once.
        EXPECT_EQ(received, sent);
    }
}

// Looks at two limits: how many full packets a batch accepts before it reports itself complete,
// and what becomes of waiting datagrams when the callback declines to go on.
TEST(UdpBatchSocket, AFullBatchAsksToBeSentAndAStoppedReadLeavesTheRestWaiting)
{
    UdpBatchSocket receiver;
    const sockaddr_in any = loopback();
    receiver.bindTo(reinterpret_cast<const sockaddr*>(&any), sizeof any);
    UdpBatchSocket sender;
    const sockaddr_in target = loopback(portOf(receiver.localAddress()));
    sender.connectTo(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    sender.disableSegmentationOffload(); // one datagram per read at the receiver

    // Full-size packets: the batch is complete once no further one fits.
    sender.startBatch(UdpBatchSocket::kMaxDatagram);
    size_t added = 0;
    bool complete = false;
    while (!complete) {
        // The fill digit cycles through '0' to '9' as packets are added.
        std::memset(sender.packetSpace(), int('0' + added % 10), UdpBatchSocket::kMaxDatagram);
        complete = sender.addPacket(UdpBatchSocket::kMaxDatagram);
        ++added;
    }
    // No packet here is short, so only the batch's capacity can have ended the loop.
    EXPECT_EQ(added, UdpBatchSocket::kMaxBatch);
    ASSERT_EQ(sender.flush(), UdpBatchSocket::SendOutcome::sent);

    int handled = 0;
    ASSERT_TRUE(waitReadable(receiver.fd()));
    // The callback returns false at its third datagram. That one counts as handled, and the call
    // reports `stopped` instead of `drained`.
    EXPECT_EQ(receiver.receive([&](const UdpBatchSocket::Datagram&) { return ++handled < 3; }),
              UdpBatchSocket::ReadOutcome::stopped);
    EXPECT_EQ(handled, 3);
    size_t rest = 0;
    // Later calls must deliver everything after the third datagram: with n packets sent, exactly n
    // - 3. A datagram discarded by the stopped read would leave the sum short.
    while (3 + rest < added && waitReadable(receiver.fd()))
        receiver.receive([&](const UdpBatchSocket::Datagram&) {
            ++rest;
            return true;
        });
    EXPECT_EQ(3 + rest, added);
}

TEST(UdpBatchSocket, APacketLargerThanTheSegmentGoesOutOnItsOwn)
{
    // A path MTU probe is larger than the packets the path is known to carry: after others it
    // ends the batch and follows them alone; as the first packet it sets the batch's size.
    constexpr size_t kSegment = 1200;
    constexpr size_t kProbe = 1406;
    // A batch sent with offload is cut into equal segments of which only the last may be shorter,
    // so a larger packet cannot be one of them. The outcome must be the same without offload.
    for (const bool gso : {true, false}) {
        SCOPED_TRACE(testing::Message() << "gso " << gso);
        PlainReceiver plain;
        UdpBatchSocket sender;
        const sockaddr_in target = loopback(plain.port());
        sender.connectTo(reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (!gso)
            sender.disableSegmentationOffload();

        // Two batches: 1200, 1200, 1406 and then 1406, 1406, 1200.
        const std::vector<QByteArray> sent{QByteArray(kSegment, 'a'), QByteArray(kSegment, 'b'),
                                           QByteArray(kProbe, 'P'),   QByteArray(kProbe, 'Q'),
                                           QByteArray(kProbe, 'R'),   QByteArray(kSegment, 'c')};
        const auto add = [&](const QByteArray& packet) {
            // Even with a segment of 1200 there must be room for a full-size datagram before each
            // packet, or writing the larger one would overrun the buffer.
            EXPECT_GE(sender.packetRoom(), UdpBatchSocket::kMaxDatagram);
            std::memcpy(sender.packetSpace(), packet.constData(), size_t(packet.size()));
            return sender.addPacket(size_t(packet.size()));
        };
        sender.startBatch(kSegment);
        EXPECT_FALSE(add(sent[0]));
        EXPECT_FALSE(add(sent[1]));
        EXPECT_TRUE(add(sent[2])) << "the larger packet ends the batch";
        ASSERT_EQ(sender.flush(), UdpBatchSocket::SendOutcome::sent);
        // Started with 1200 again, yet the first packet's 1406 replaces it. The second 1406
        // therefore counts as equal and keeps the batch open, while the 1200 that follows is now
        // the short one.
        sender.startBatch(kSegment);
        EXPECT_FALSE(add(sent[3])) << "first in its batch, it sets the size";
        EXPECT_FALSE(add(sent[4]));
        EXPECT_TRUE(add(sent[5])) << "a shorter one ends it";
        ASSERT_EQ(sender.flush(), UdpBatchSocket::SendOutcome::sent);
        // All six must arrive as separate datagrams, with the larger packet of the first batch
        // neither split nor merged with its neighbours.
        EXPECT_EQ(plain.read(sent.size()), sent);
    }
}

sockaddr_storage addressOf(const char* text)
{
    sockaddr_storage address{};
    if (std::strchr(text, ':')) {
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &six.sin6_addr);
    } else {
        auto& four = reinterpret_cast<sockaddr_in&>(address);
        four.sin_family = AF_INET;
        inet_pton(AF_INET, text, &four.sin_addr);
    }
    return address;
}

TEST(UdpBatchSocket, APeerOnThisMachineTakesDatagramsAsLargeAsOneSend)
{
    struct Case {
        const char* peer;
        const char* local;
        bool onHost;
    };
    for (const Case& c :
         {Case{"127.0.0.1", "127.0.0.1", true}, Case{"127.8.9.10", "192.0.2.2", true},
          Case{"192.0.2.2", "192.0.2.2", true}, Case{"192.0.2.7", "192.0.2.2", false}, Case{"::1", "::1", true},
          Case{"::ffff:127.0.0.1", "::", true}, Case{"::ffff:192.0.2.7", "::ffff:192.0.2.2", false},
          Case{"fd00::2", "fd00::2", true}, Case{"fd00::9", "fd00::2", false}, Case{"192.0.2.7", "::", false}}) {
        SCOPED_TRACE(testing::Message() << c.peer << " from " << c.local);
        EXPECT_EQ(UdpBatchSocket::onSameHost(addressOf(c.peer), addressOf(c.local)), c.onHost);
    }

    // Loopback's MTU (64 KiB) lets a datagram fill a whole batch; it arrives whole.
    UdpBatchSocket receiver;
    const sockaddr_in any = loopback();
    receiver.bindTo(reinterpret_cast<const sockaddr*>(&any), sizeof any);
    EXPECT_EQ(receiver.largestDatagram(), UdpBatchSocket::kMaxDatagram) << "an unconnected socket has no peer";
    UdpBatchSocket sender;
    const sockaddr_in target = loopback(portOf(receiver.localAddress()));
    sender.connectTo(reinterpret_cast<const sockaddr*>(&target), sizeof target);
    const size_t largest = sender.largestDatagram();
    // Fatal on failure, because the packets built below take their size from this value.
    ASSERT_EQ(largest, UdpBatchSocket::kMaxBatchBytes);

    // A peer elsewhere (where the machine has a route to one; connecting sends nothing) gets
    // no more than an Ethernet frame carries, whatever its route's first link allows.
    UdpBatchSocket remote;
    sockaddr_in elsewhere = loopback(9);
    inet_pton(AF_INET, "198.51.100.7", &elsewhere.sin_addr);
    bool routed = true;
    try {
        remote.connectTo(reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere);
    } catch (const std::system_error&) {
        // Without a route the connect throws, and the bounds below are skipped instead of failing
        // on an isolated machine.
        routed = false; // no route off this machine here
    }
    if (routed) {
        EXPECT_LE(remote.largestDatagram(), UdpBatchSocket::kMaxDatagram);
        EXPECT_GE(remote.largestDatagram(), UdpBatchSocket::kLeastDatagram);
    }

    // Two datagrams with different fill, so that running them together or losing one would show.
    std::vector<QByteArray> sent{QByteArray(qsizetype(largest), 'L'), QByteArray(qsizetype(largest), 'M')};
    for (const QByteArray& packet : sent) {
        // Each takes a batch of its own: the first packet already uses all the room, so addPacket
        // reports completion at once.
        sender.startBatch(largest);
        std::memcpy(sender.packetSpace(), packet.constData(), size_t(packet.size()));
        EXPECT_TRUE(sender.addPacket(size_t(packet.size()))) << "one such packet fills the batch";
        ASSERT_EQ(sender.flush(), UdpBatchSocket::SendOutcome::sent);
    }
    std::vector<QByteArray> received;
    while (received.size() < sent.size() && waitReadable(receiver.fd()))
        receiver.receive([&](const UdpBatchSocket::Datagram& d) {
            received.emplace_back(reinterpret_cast<const char*>(d.data), qsizetype(d.size));
            return true;
        });
    EXPECT_EQ(received, sent);
}

} // namespace
} // namespace quillmer
