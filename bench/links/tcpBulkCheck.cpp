#include "tcpBulkCheck.h"

#include "linkNamespace.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillmer::bench {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in addressOf(const QString& address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    return a;
}

} // namespace

double tcpBulkMbit(const QString& nodeNs, const QString& nodeAddress, int streams,
                   std::chrono::milliseconds warmUp, std::chrono::milliseconds duration)
{
    int listener = -1;
    sockaddr_in bound = addressOf(nodeAddress, 0);
    {
        const NetworkNamespaceVisit nodeSide(nodeNs);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = sizeof bound;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0
            || ::listen(listener, streams) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
            throw std::runtime_error("cannot set up the TCP sinks");
    }

    const Clock::time_point start = Clock::now();
    const Clock::time_point measureFrom = start + warmUp;
    const Clock::time_point end = start + duration;
    std::atomic<long long> counted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) {
        threads.emplace_back([&] {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const timeval tick{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            std::vector<char> buffer(1 << 16);
            while (Clock::now() < end) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n == 0)
                    break;
                if (n > 0 && Clock::now() >= measureFrom)
                    counted += n;
            }
            ::close(fd);
        });
        threads.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = addressOf(nodeAddress, ntohs(bound.sin_port));
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
                return;
            const timeval tick{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
            const std::vector<char> buffer(1 << 16, 'x');
            while (Clock::now() < end)
                ::send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    for (std::thread& t : threads)
        t.join();
    ::close(listener);
    const double seconds = std::chrono::duration<double>(end - measureFrom).count();
    return double(counted.load()) * 8 / seconds / 1e6;
}

} // namespace quillmer::bench
