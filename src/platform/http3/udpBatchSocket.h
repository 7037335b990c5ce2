#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quillmer {

// A non-blocking UDP socket that moves QUIC packets in batches. A run of packets for one
// destination goes out in one system call with UDP_SEGMENT (GSO): the kernel cuts it into
// datagrams of the batch's segment size, the last one possibly shorter. A batch the kernel will
// not segment this time (a segment larger than the path now carries) goes datagram by datagram;
// only where the kernel or device says it cannot segment at all does every later batch do so.
// Reads take what the kernel coalesced with UDP_GRO (a run of same-size datagrams from one
// sender) in one call and hand the datagrams on one by one; without GRO each read is one datagram.
//
// Datagrams are never fragmented: the don't-fragment bit is set on every one ("probe" mode of
// path MTU discovery). The kernel still learns the path's MTU from ICMP "fragmentation needed"
// ("packet too big") and reports such a message on a connected socket as EMSGSIZE, but it does
// not refuse later datagrams by it: a datagram larger than the path is dropped on the way, as by
// any narrow hop, and QUIC sizes its packets itself (largestDatagram() says what the kernel
// knows). In "do" mode one ICMP message, which anyone on the path can forge, would make the
// kernel refuse every datagram above the MTU it names, down to 552 bytes, for ten minutes: below
// the 1,200 bytes every QUIC packet may be, so the connection could send nothing at all.
// A datagram the kernel refuses itself (larger than the first link, or refused again and again)
// is dropped and reported: flush() and sendNow() say `dropped`, lastRefusal() why. The ICMP
// errors the kernel reports on a connected socket (port, host or network unreachable,
// "fragmentation needed") concern an earlier datagram and leave the socket working: a send that
// meets one is tried again, a read hands it to the caller to judge (reportsNetworkError()).
//
// The client connects it to its one server; the simulator's listener binds it and answers many.
// Opening throws std::system_error; one thread uses a socket at a time.
class UdpBatchSocket {
public:
    // The largest UDP payload sent on a path of unknown MTU: a 1500-byte Ethernet frame less the
    // IPv6 and UDP headers.
    static constexpr size_t kMaxDatagram = 1452;
    // Packets of one batch: 40 full datagrams stay below the 64 KiB one UDP send may carry.
    static constexpr size_t kMaxBatch = 40;
    // The least UDP payload QUIC works with (its first packets are padded to it).
    static constexpr size_t kLeastDatagram = 1200;
    // The most bytes one batch carries, and so the largest datagram (one to a batch).
    static constexpr size_t kMaxBatchBytes = kMaxBatch * kMaxDatagram;

    // How far a buffer size may go: up to the system's limit (net.core.rmem_max, wmem_max), or
    // past it where the process is permitted to (as root), else up to it.
    enum class BufferLimit { system, passSystemWherePermitted };

    enum class SendOutcome {
        sent, // the whole batch is out
        // The batch is out but for datagrams the kernel refused and that were dropped
        // (droppedDatagrams() counts them, lastRefusal() says why): QUIC must take them for lost.
        dropped,
        blocked, // the socket is full: the rest stays pending until flush() is called again
        failed, // errno says why; the batch stays pending
    };

    enum class ReadOutcome {
        drained, // no datagram is waiting any more
        stopped, // the handler asked to stop
        failed, // errno says why (an ICMP report about an earlier send: reportsNetworkError())
    };

    struct Datagram {
        const uint8_t* data;
        size_t size;
        const sockaddr_storage& from;
        socklen_t fromLength;
    };
    // Takes one datagram; false stops the read.
    using DatagramHandler = std::function<bool(const Datagram&)>;

    UdpBatchSocket();
    ~UdpBatchSocket();
    UdpBatchSocket(const UdpBatchSocket&) = delete;
    UdpBatchSocket& operator=(const UdpBatchSocket&) = delete;

    // A socket connected to `remote`: batches without a destination go there.
    void connectTo(const sockaddr* remote, socklen_t length);
    // Whether a bound socket may share its port with others of this user that say so too
    // (SO_REUSEPORT): the kernel then spreads arriving datagrams over them.
    enum class PortSharing { exclusive, shared };

    // A socket bound to `local` (port 0: a free one).
    void bindTo(const sockaddr* local, socklen_t length, PortSharing sharing = PortSharing::exclusive);
    // Best effort: a buffer the system refuses keeps its default size.
    void setBufferSizes(int bytes, BufferLimit limit);

    int fd() const { return m_fd; }
    // The largest UDP payload worth sending to the connected peer, from the MTU of the route to
    // it less the IP and UDP headers. To a peer on this machine (a loopback address, or the
    // socket's own) all of it, at most kMaxBatchBytes: such datagrams never meet another link.
    // To any other at most kMaxDatagram, and no more than the route's first link carries (a
    // tunnel's smaller MTU), so that path MTU discovery never probes past it; never below QUIC's
    // least size, 1,200. kMaxDatagram where the route's MTU is unknown.
    size_t largestDatagram() const;
    // Whether `peer` is on the machine whose socket has the address `local`.
    static bool onSameHost(const sockaddr_storage& peer, const sockaddr_storage& local);
    const sockaddr_storage& localAddress() const { return m_local; }
    socklen_t localLength() const { return m_localLength; }

    // ---- sending

    // Starts a batch of packets of `segment` bytes each (the last may be shorter), to `to` or,
    // without one, to the connected peer. Whatever was still pending is dropped.
    void startBatch(size_t segment, const sockaddr_storage* to = nullptr, socklen_t toLength = 0);
    // Where the next packet of the batch is written: room for one segment or kMaxDatagram bytes,
    // whichever is larger.
    uint8_t* packetSpace() { return m_batch.data() + m_batchUsed; }
    // The bytes free at packetSpace().
    size_t packetRoom() const { return m_batch.size() - m_batchUsed; }
    // Adds the `size` bytes just written at packetSpace(). True when the batch is complete (this
    // packet is shorter than a segment, or larger, or there is no room for another) and must be
    // flushed before the next packet is written. A larger packet (a path MTU probe) goes out on
    // its own after the others; as the batch's first packet it sets the segment size.
    bool addPacket(size_t size);
    // Sends the pending batch.
    SendOutcome flush();
    bool pending() const { return m_batchUsed > m_batchSent; }
    // Drops what is pending: a server that does not wait for a full socket lets QUIC take those
    // packets for lost.
    void discardBatch() { m_batchSent = m_batchUsed = m_oversized = 0; }
    // One packet on its own, at once (a connection close), whatever the batch holds.
    SendOutcome sendNow(const uint8_t* data, size_t size, const sockaddr_storage* to = nullptr, socklen_t toLength = 0);

    // Whether batches still go out in one system call; false once the kernel said it cannot.
    bool segmentationOffload() const { return m_gso; }
    // Sends datagram by datagram from now on, as on a kernel without GSO.
    void disableSegmentationOffload() { m_gso = false; }
    // Batches the kernel would not segment once and that went datagram by datagram instead.
    uint64_t unsegmentedBatches() const { return m_unsegmentedBatches; }
    // Datagrams dropped unsent: larger than the first link carries, or refused again and again.
    uint64_t droppedDatagrams() const { return m_droppedDatagrams; }
    // The error of the last datagram dropped unsent: EMSGSIZE for one larger than the first link
    // (or than a path the kernel learnt of while it was tried), ENETUNREACH where no route or
    // local address leads to the peer any more, an ICMP report otherwise.
    int lastRefusal() const { return m_lastRefusal; }
    // Whether a send met EMSGSIZE since the last call (a datagram larger than the first link, or
    // an ICMP "fragmentation needed" reported on the send, which went out when tried again):
    // largestDatagram() then says what the path carries now.
    bool takeTooLargeReport() { return std::exchange(m_tooLargeMet, false); }
    // Whether the connected peer is no longer reached from this socket's local address: that
    // address is gone, or the kernel would now send from another one or has no route at all (a
    // laptop moved from one network to another). The socket cannot follow: a new one must.
    bool localAddressChanged() const;

    // Whether `error`, from a send or a read, is one the kernel reports for an ICMP message about
    // an earlier datagram (or, on a send, a datagram larger than the first link): the socket
    // still works, and the datagram concerned is as good as lost.
    static bool reportsNetworkError(int error);

    // ---- receiving

    // Reads every waiting datagram into `handle` until none is left, the handler stops or a
    // read fails.
    ReadOutcome receive(const DatagramHandler& handle);

private:
    using Attach = int (*)(int fd, const sockaddr* address, socklen_t length);
    void open(const sockaddr* address, socklen_t length, Attach attach, const char* what, bool sharePort = false);
    ssize_t sendTo(const uint8_t* data, size_t size, const sockaddr_storage* to, socklen_t toLength);
    ssize_t sendSegmented(const uint8_t* data, size_t size);
    // After a send failed with `error`: true to try the same datagram again, false to give it up.
    bool retryAfter(int error, int& refusals);

    int m_fd = -1;
    sockaddr_storage m_local{};
    socklen_t m_localLength = 0;

    std::vector<uint8_t> m_batch; // packets written but not yet sent
    size_t m_batchSent = 0; // bytes of the batch already sent
    size_t m_batchUsed = 0;
    size_t m_segment = 0; // the size of every packet of the batch but the last
    size_t m_oversized = 0; // the size of a last packet larger than a segment, sent on its own
    sockaddr_storage m_to{};
    socklen_t m_toLength = 0; // 0: the connected peer
    bool m_gso = true;
    bool m_segmentThisBatch = true; // cleared when the kernel would not segment the pending batch
    uint64_t m_unsegmentedBatches = 0;
    uint64_t m_droppedDatagrams = 0;
    int m_lastRefusal = 0;
    bool m_tooLargeMet = false;

    std::vector<uint8_t> m_readBuffer;
};

} // namespace quillmer
