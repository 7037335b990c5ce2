#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmer::test {

// A plain HTTP server on loopback that answers every connection with a script: after the
// request's head (or a quiet half second), the script writes whatever it likes for as long as it
// likes. Writes block while the client does not read, as a real server's would, but a stopping
// server or a client that went away ends them. One connection at a time.
class HostileServer {
public:
    class Connection {
    public:
        // Writes all of `bytes`; false once the client is gone or the server stops.
        bool send(QByteArrayView bytes);
        // Time since the request arrived.
        std::chrono::milliseconds elapsed() const;

    private:
        friend class HostileServer;
        Connection(int fd, const std::atomic<bool>& stopping);
        int m_fd;
        const std::atomic<bool>& m_stopping;
        std::chrono::steady_clock::time_point m_start;
    };
    using Script = std::function<void(Connection&)>;

    explicit HostileServer(Script script);
    ~HostileServer();

    quint16 port() const { return m_port; }
    QByteArray base() const;
    // The bytes each connection sent before the script ran.
    QList<QByteArray> requests() const;

private:
    void run();

    Script m_script;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

} // namespace quillmer::test
