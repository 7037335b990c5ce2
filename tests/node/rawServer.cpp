/*
 * Serves scripted replies to a test client from one background thread. The constructor binds a
 * loopback port and starts the thread, which accepts a connection, reads and records its request,
 * hands the socket to the handler and closes it before accepting the next. A pipe polled beside
 * the listening socket ends the thread; it is looked at only between connections, so a handler
 * must return before the destructor can finish.
 */
#include "rawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmer::test {

RawServer::RawServer(Handler handler, bool ipv6)
    : m_handler(std::move(handler))
{
    if (::pipe(m_stop) != 0)
        throw std::runtime_error("pipe");
    m_listen = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one, which getsockname reads back below.
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("bind");
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    m_thread = std::thread([this] { run(); });
}

RawServer::~RawServer()
{
    // The byte wakes the poll in run(); the descriptors are closed only after the join, when the
    // thread no longer uses them.
    [[maybe_unused]] const auto n = ::write(m_stop[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

QList<QByteArray> RawServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void RawServer::write(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

void RawServer::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents)
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        // Read the head, then as many body bytes as Content-Length announces; give up after a
        // quiet second (a client that sends nothing).
        QByteArray request;
        qsizetype wanted = -1;
        for (;;) {
            pollfd in{fd, POLLIN, 0};
            if (::poll(&in, 1, 1000) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (headEnd >= 0 && wanted < 0) {
                wanted = headEnd + 4;
                const QByteArray head = request.left(headEnd).toLower();
                const qsizetype at = head.indexOf("\r\ncontent-length:");
                if (at >= 0) {
                    const qsizetype end = head.indexOf("\r\n", at + 2);
                    // The 17 skipped characters are the line break and the field name with its
                    // colon. With a 60-byte head and a length of 5, wanted is 60 + 4 + 5 = 69;
                    // unreadable digits add 0.
                    wanted += head.mid(at + 17, end < 0 ? -1 : end - at - 17).trimmed().toLongLong();
                }
            }
            if (wanted >= 0 && request.size() >= wanted)
                break;
        }
        {
            // Recorded before the handler replies, so a client that has its answer finds the
            // request in requests().
            std::lock_guard lock(m_lock);
            m_requests.append(request);
        }
        m_handler(fd, request);
        ::close(fd);
    }
}

} // namespace quillmer::test
