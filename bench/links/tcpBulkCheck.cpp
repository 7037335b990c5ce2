/*
 * Measures the rate plain TCP reaches from the caller's namespace to sinks in the node's
 * namespace. The listener is made during a short visit to the node side; the threads start after
 * the visit, so the sending sockets belong to the caller's side and the accepted ones to the
 * listener's. Each stream has a receiving and a sending thread, and both stop by the clock. A
 * sender writes only its own slot of the results, which are summed after all threads have joined,
 * so no lock is needed.
 */
#include "tcpBulkCheck.h"

#include "linkNamespace.h"

#include <arpa/inet.h>
#include <linux/tcp.h> // tcp_info with tcpi_bytes_acked
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace quillmer::bench {

namespace {

using Clock = std::chrono::steady_clock;

// An IPv4 or IPv6 address literal with a port.
struct Endpoint {
    // Large enough and suitably aligned for both address families, which the casts below rely on.
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    quint16 port() const
    {
        return ntohs(family() == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    }
};

Endpoint addressOf(const QString& address, quint16 port)
{
    Endpoint e;
    const QByteArray text = address.toLatin1();
    // A colon appears in every IPv6 literal and in no IPv4 one, so it is enough to choose the
    // family.
    if (address.contains(u':')) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&e.storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.constData(), &a->sin6_addr);
        e.length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&e.storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, text.constData(), &a->sin_addr);
        e.length = sizeof *a;
    }
    return e;
}

// The kernel counts from the start of the connection, so a rate needs the difference of two
// readings. A failed query reads as 0.
long long acknowledgedBytes(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? (long long)info.tcpi_bytes_acked : 0;
}

} // namespace

double tcpBulkMbit(const QString& nodeNs, const QString& nodeAddress, int streams, std::chrono::milliseconds warmUp,
                   std::chrono::milliseconds duration)
{
    int listener = -1;
    Endpoint bound = addressOf(nodeAddress, 0);
    {
        const NetworkNamespaceVisit nodeSide(nodeNs);
        listener = ::socket(bound.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The calls depend on this order. bind() gets port 0, so the kernel picks a free one, and
        // getsockname() writes it back into `bound`, where the senders read it.
        if (listener < 0 || ::bind(listener, bound.get(), bound.length) != 0 || ::listen(listener, streams) != 0
            || ::getsockname(listener, bound.get(), &bound.length) != 0)
            throw std::runtime_error("cannot set up the TCP sinks");
    }

    const Clock::time_point start = Clock::now();
    const Clock::time_point measureFrom = start + warmUp;
    // The duration includes the warm-up: with 2 s of warm-up and a duration of 10 s, about 8 s are
    // measured. The warm-up has to be the shorter one, or there is nothing to measure.
    const Clock::time_point end = start + duration;
    // Counted at the senders from what the far end acknowledged, so bytes the sinks read late
    // (a busy machine) are not counted in the wrong window.
    std::vector<double> bitsPerSecond(size_t(streams), 0.0);
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) {
        threads.emplace_back([&] {
            // Which sender a sink gets does not matter, since sinks only drain their connection
            // and record nothing.
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Lets recv() return at least every 100 ms, so the loop can notice the end of the run
            // on an idle connection. A timeout gives -1 and the loop goes on; 0 means the sender
            // has closed.
            const timeval tick{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            std::vector<char> buffer(1 << 16);
            while (Clock::now() < end && ::recv(fd, buffer.data(), buffer.size(), 0) != 0) {
            }
            ::close(fd);
        });
        threads.emplace_back([&, i] {
            const int fd = ::socket(bound.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
            const Endpoint target = addressOf(nodeAddress, bound.port());
            if (fd < 0 || ::connect(fd, target.get(), target.length) != 0)
                return;
            // Without a limit, send() could block on a full socket buffer well past the end of the
            // run.
            const timeval tick{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
            const std::vector<char> buffer(1 << 16, 'x');
            std::optional<std::pair<Clock::time_point, long long>> first;
            while (Clock::now() < end) {
                ::send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL);
                // The baseline is taken once, with the time of its own reading instead of
                // measureFrom, because a blocked send() can delay it past that moment.
                if (!first && Clock::now() >= measureFrom)
                    first = {Clock::now(), acknowledgedBytes(fd)};
            }
            const long long acked = acknowledgedBytes(fd);
            // A sender that never took a baseline gets 0 seconds here, which keeps its slot at 0
            // and avoids the division. Otherwise 100,000,000 bytes acknowledged over 8 s give
            // 100,000,000 bit/s, or 100 in the returned sum.
            const double seconds = first ? std::chrono::duration<double>(Clock::now() - first->first).count() : 0;
            if (seconds > 0)
                bitsPerSecond[size_t(i)] = double(acked - first->second) * 8 / seconds;
            ::close(fd);
        });
    }
    // The threads hold references to the listener, the address and the results, so all must end
    // before these are closed, read or destroyed.
    for (std::thread& t : threads)
        t.join();
    ::close(listener);
    double total = 0;
    for (const double rate : bitsPerSecond)
        total += rate;
    return total / 1e6;
}

} // namespace quillmer::bench
