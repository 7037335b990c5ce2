#include "platform/http3/udpBatchSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <unistd.h>

namespace quillmer {

namespace {

// One GRO read carries at most what one UDP datagram may: 64 KiB.
constexpr size_t kReadBufferSize = 65536;

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Errors by which a kernel or device says it cannot segment any send: no UDP_SEGMENT, or a device
// (or an IPsec route) without checksum offload.
bool neverSegments(int error)
{
    return error == EIO || error == ENOPROTOOPT || error == EOPNOTSUPP;
}

// Errors by which the kernel refuses to segment this one send: most often a segment larger than
// the path MTU it has just learnt from an ICMP message. Its datagrams may still go one by one.
bool cannotSegmentNow(int error)
{
    return error == EINVAL || error == EMSGSIZE;
}

// How often one datagram is tried again after the kernel reported an ICMP error on its send: each
// report concerns an earlier datagram, so a send that keeps meeting them is given up (as a lost
// packet) rather than holding the connection.
constexpr int kMostRefusals = 8;

} // namespace

UdpBatchSocket::UdpBatchSocket()
    : m_batch(kMaxBatchBytes)
    , m_readBuffer(kReadBufferSize)
{
}

UdpBatchSocket::~UdpBatchSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void UdpBatchSocket::open(const sockaddr* address, socklen_t length, Attach attach, const char* what, bool sharePort)
{
    m_fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throwErrno("socket");
    const int on = 1;
    ::setsockopt(m_fd, SOL_UDP, UDP_GRO, &on, sizeof on); // best effort: without it, one read per datagram
    // Never fragment, and never refuse a datagram by a path MTU learnt from ICMP: the
    // don't-fragment bit on every datagram, none larger than the first link ("probe" mode; see
    // the class comment for why not "do"). An IPv6 socket may reach IPv4 peers through mapped
    // addresses, so it sets both.
    const int discover = IP_PMTUDISC_PROBE;
    if (address->sa_family == AF_INET6) {
        const int discover6 = IPV6_PMTUDISC_PROBE;
        if (::setsockopt(m_fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &discover6, sizeof discover6) != 0)
            throwErrno("IPV6_MTU_DISCOVER");
        ::setsockopt(m_fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover);
    } else if (::setsockopt(m_fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover) != 0) {
        throwErrno("IP_MTU_DISCOVER");
    }
    if (sharePort && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        throwErrno("SO_REUSEPORT");
    if (attach(m_fd, address, length) != 0)
        throwErrno(what);
    m_localLength = sizeof m_local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_local), &m_localLength) != 0)
        throwErrno("getsockname");
}

void UdpBatchSocket::connectTo(const sockaddr* remote, socklen_t length)
{
    open(remote, length, ::connect, "connect");
}

void UdpBatchSocket::bindTo(const sockaddr* local, socklen_t length, PortSharing sharing)
{
    open(local, length, ::bind, "bind", sharing == PortSharing::shared);
}

void UdpBatchSocket::setBufferSizes(int bytes, BufferLimit limit)
{
    const bool force = limit == BufferLimit::passSystemWherePermitted;
    if (!force || ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (!force || ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

bool UdpBatchSocket::onSameHost(const sockaddr_storage& peer, const sockaddr_storage& local)
{
    if (peer.ss_family == AF_INET) {
        const in_addr_t address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
        return (ntohl(address) >> 24) == 127
            || (local.ss_family == AF_INET && address == reinterpret_cast<const sockaddr_in&>(local).sin_addr.s_addr);
    }
    if (peer.ss_family != AF_INET6)
        return false;
    const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return true;
    if (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127)
        return true;
    return local.ss_family == AF_INET6
        && IN6_ARE_ADDR_EQUAL(&address, &reinterpret_cast<const sockaddr_in6&>(local).sin6_addr);
}

size_t UdpBatchSocket::largestDatagram() const
{
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return kMaxDatagram;
    // The route's MTU as the kernel knows it for this connected socket (65,536 on loopback).
    const bool v4 = peer.ss_family == AF_INET;
    const size_t headers = (v4 ? 20 : 40) + 8;
    int mtu = 0;
    socklen_t mtuLength = sizeof mtu;
    if (::getsockopt(m_fd, v4 ? IPPROTO_IP : IPPROTO_IPV6, v4 ? IP_MTU : IPV6_MTU, &mtu, &mtuLength) != 0
        || size_t(mtu) <= headers) {
        return kMaxDatagram;
    }
    const size_t route = size_t(mtu) - headers;
    if (onSameHost(peer, m_local))
        return std::clamp(route, kLeastDatagram, kMaxBatchBytes);
    return std::clamp(route, kLeastDatagram, kMaxDatagram);
}

bool UdpBatchSocket::localAddressChanged() const
{
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    // A fresh socket connected to the same peer gets the local address the kernel would use now.
    const int probe = ::socket(peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_storage now{};
    socklen_t nowLength = sizeof now;
    const bool routed = ::connect(probe, reinterpret_cast<sockaddr*>(&peer), peerLength) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&now), &nowLength) == 0;
    ::close(probe);
    if (!routed)
        return true;
    if (now.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(now).sin_addr.s_addr
            != reinterpret_cast<const sockaddr_in&>(m_local).sin_addr.s_addr;
    return !IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6&>(now).sin6_addr,
                               &reinterpret_cast<const sockaddr_in6&>(m_local).sin6_addr);
}

// ---- sending ----------------------------------------------------------------------------

void UdpBatchSocket::startBatch(size_t segment, const sockaddr_storage* to, socklen_t toLength)
{
    m_batchSent = m_batchUsed = m_oversized = 0;
    m_segmentThisBatch = true;
    m_segment = std::min(segment, kMaxBatchBytes);
    m_toLength = to ? toLength : 0;
    if (to)
        std::memcpy(&m_to, to, toLength);
}

bool UdpBatchSocket::addPacket(size_t size)
{
    if (size > m_segment) {
        if (m_batchUsed > 0) {
            m_batchUsed += size;
            m_oversized = size;
            return true;
        }
        m_segment = size;
    }
    m_batchUsed += size;
    return size < m_segment || m_batchUsed + std::max(m_segment, kMaxDatagram) > m_batch.size();
}

bool UdpBatchSocket::reportsNetworkError(int error)
{
    switch (error) {
    case ECONNREFUSED: // port unreachable
    case EHOSTUNREACH: // host unreachable, administratively prohibited
    case ENETUNREACH: // network unreachable
    case EHOSTDOWN:
    case ENONET:
    case ENOPROTOOPT: // protocol unreachable
    case EMSGSIZE: // fragmentation needed, packet too big
    case EPROTO: // parameter problem
    case EACCES:
    case ENOBUFS: // no room in the device queue at this moment
        return true;
    default:
        return false;
    }
}

bool UdpBatchSocket::retryAfter(int error, int& refusals)
{
    // A datagram larger than the first link fails again at once: the first EMSGSIZE may be an
    // earlier datagram's ICMP message, the second is this one's own size.
    m_tooLargeMet = m_tooLargeMet || error == EMSGSIZE;
    const int allowed = error == EMSGSIZE ? 1 : kMostRefusals;
    if (++refusals <= allowed)
        return true;
    ++m_droppedDatagrams;
    m_lastRefusal = error;
    return false;
}

UdpBatchSocket::SendOutcome UdpBatchSocket::flush()
{
    int refusals = 0; // of the datagram (or segmented run) at m_batchSent
    bool dropped = false;
    while (pending()) {
        const uint8_t* next = m_batch.data() + m_batchSent;
        // Segments up to an oversized last packet, or that packet alone once they are out.
        const size_t regularEnd = m_batchUsed - m_oversized;
        const size_t left = m_batchSent < regularEnd ? regularEnd - m_batchSent : m_oversized;
        size_t attempted;
        ssize_t rv;
        if (m_batchSent >= regularEnd) {
            attempted = left;
            rv = sendTo(next, attempted, m_toLength > 0 ? &m_to : nullptr, m_toLength);
        } else if (left > m_segment && m_gso && m_segmentThisBatch) {
            // One system call for the rest of the batch: the kernel cuts it into datagrams.
            attempted = left;
            rv = sendSegmented(next, attempted);
            if (rv < 0 && neverSegments(errno)) {
                m_gso = false; // not offered here: datagram by datagram from now on
                continue;
            }
            if (rv < 0 && cannotSegmentNow(errno)) {
                // This batch goes datagram by datagram, where one too large for the path is
                // dropped on its own; the next batch tries GSO again.
                m_segmentThisBatch = false;
                ++m_unsegmentedBatches;
                continue;
            }
        } else {
            attempted = std::min(left, m_segment);
            rv = sendTo(next, attempted, m_toLength > 0 ? &m_to : nullptr, m_toLength);
        }
        if (rv >= 0) {
            m_batchSent += attempted;
            refusals = 0;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return SendOutcome::blocked;
        if (!reportsNetworkError(errno))
            return SendOutcome::failed;
        // An ICMP message about an earlier datagram, reported on this send, which did not go
        // out: tried again it passes. A datagram the kernel keeps refusing is dropped and
        // reported; QUIC sends its frames again.
        if (!retryAfter(errno, refusals)) {
            m_batchSent += attempted;
            refusals = 0;
            dropped = true;
        }
    }
    m_batchSent = m_batchUsed = m_oversized = 0;
    m_segmentThisBatch = true;
    return dropped ? SendOutcome::dropped : SendOutcome::sent;
}

UdpBatchSocket::SendOutcome UdpBatchSocket::sendNow(const uint8_t* data, size_t size, const sockaddr_storage* to,
                                                    socklen_t toLength)
{
    int refusals = 0;
    for (;;) {
        if (sendTo(data, size, to, toLength) >= 0)
            return SendOutcome::sent;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return SendOutcome::blocked;
        if (!reportsNetworkError(errno))
            return SendOutcome::failed;
        if (!retryAfter(errno, refusals))
            return SendOutcome::dropped;
    }
}

ssize_t UdpBatchSocket::sendTo(const uint8_t* data, size_t size, const sockaddr_storage* to, socklen_t toLength)
{
    if (!to)
        return ::send(m_fd, data, size, 0);
    return ::sendto(m_fd, data, size, 0, reinterpret_cast<const sockaddr*>(to), toLength);
}

ssize_t UdpBatchSocket::sendSegmented(const uint8_t* data, size_t size)
{
    iovec io{const_cast<uint8_t*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr message{};
    if (m_toLength > 0) {
        message.msg_name = &m_to;
        message.msg_namelen = m_toLength;
    }
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_UDP;
    header->cmsg_type = UDP_SEGMENT;
    header->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const uint16_t segment = uint16_t(m_segment);
    std::memcpy(CMSG_DATA(header), &segment, sizeof segment);
    return ::sendmsg(m_fd, &message, 0);
}

// ---- receiving --------------------------------------------------------------------------

UdpBatchSocket::ReadOutcome UdpBatchSocket::receive(const DatagramHandler& handle)
{
    uint8_t* buffer = m_readBuffer.data();
    for (;;) {
        sockaddr_storage from{};
        iovec io{buffer, m_readBuffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadOutcome::drained;
            return ReadOutcome::failed;
        }
        // With GRO the kernel reports the size of the datagrams it joined; the last may be shorter.
        size_t segment = size_t(size);
        for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h)) {
            if (h->cmsg_level == SOL_UDP && h->cmsg_type == UDP_GRO) {
                int value = 0;
                std::memcpy(&value, CMSG_DATA(h), sizeof value);
                if (value > 0)
                    segment = size_t(value);
            }
        }
        // An empty datagram is no QUIC packet: the loop hands nothing on.
        for (size_t offset = 0; offset < size_t(size); offset += segment) {
            const Datagram datagram{buffer + offset, std::min(segment, size_t(size) - offset), from,
                                    message.msg_namelen};
            if (!handle(datagram))
                return ReadOutcome::stopped;
        }
    }
}

} // namespace quillmer
