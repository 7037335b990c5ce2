#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A plain TCP server on loopback for scripting exact reply bytes, one connection at a time.
// Each connection's request (head and, when "Content-Length" says so, body) is read and
// recorded, then the handler writes whatever it likes to the socket; the connection is closed
// when the handler returns.
class RawServer {
public:
    using Handler = std::function<void(int fd, const QByteArray& request)>;

    explicit RawServer(Handler handler, bool ipv6 = false);
    ~RawServer();

    quint16 port() const { return m_port; }
    QList<QByteArray> requests() const;
    int connections() const { return m_connections.load(); }

    static void write(int fd, const QByteArray& bytes);

private:
    void run();

    Handler m_handler;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

} // namespace quillmer::test
