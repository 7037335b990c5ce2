/*
 * Runs a scripted HTTP peer on one background thread. The constructor binds loopback and starts
 * run(), which polls for a connection, gathers the request head, stores it under m_lock and hands
 * the socket to the script. The atomic m_stopping links the destructor to that thread: run() and
 * Connection::send() both poll in 50 ms slices so that they notice it.
 */
#include "hostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmer::test {

HostileServer::Connection::Connection(int fd, const std::atomic<bool>& stopping)
    : m_fd(fd)
    , m_stopping(stopping)
    , m_start(std::chrono::steady_clock::now())
{
}

bool HostileServer::Connection::send(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (m_stopping)
            return false;
        pollfd out{m_fd, POLLOUT, 0};
        // The timeout is what brings a blocked write back to the m_stopping check.
        if (::poll(&out, 1, 50) <= 0)
            continue;
        if (out.revents & (POLLERR | POLLHUP))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A partial write only advances `done`.
        const ssize_t n = ::send(m_fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::chrono::milliseconds HostileServer::Connection::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
}

HostileServer::HostileServer(Script script)
    : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zero port in `address` lets the kernel pick a free one, read back below.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("bind");
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because run() uses m_listen at once.
    m_thread = std::thread([this] { run(); });
}

HostileServer::~HostileServer()
{
    m_stopping = true;
    // The join waits for a running script to return, so the thread has finished with m_listen
    // before it is closed.
    m_thread.join();
    ::close(m_listen);
}

QByteArray HostileServer::base() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
}

QList<QByteArray> HostileServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void HostileServer::run()
{
    while (!m_stopping) {
        pollfd in{m_listen, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QByteArray request;
        while (!request.contains("\r\n\r\n")) {
            pollfd data{fd, POLLIN, 0};
            if (::poll(&data, 1, 500) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        {
            std::lock_guard lock(m_lock);
            m_requests.append(request);
        }
        Connection connection(fd, m_stopping);
        m_script(connection);
        ::close(fd);
    }
}

} // namespace quillmer::test
