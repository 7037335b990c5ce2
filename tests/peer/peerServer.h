#pragma once

#include "peer/peerReply.h"
#include "peer/peerRequest.h"
#include "peer/requestParser.h"
#include "peer/tlsIdentity.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QObject;

namespace quillmer::peer {

// A small HTTPS (and plain HTTP) server on loopback for tests and for trying the client
// without an account. It speaks HTTP/1.1 with keep-alive, serves its connections on several
// worker threads, records every request, and can be scripted per test: a scripted reply for a
// method and path is used (once, or a given number of times) before the route's handler.
//
// Handlers run on worker threads; they must guard shared state themselves.
class PeerServer {
public:
    using Handler = std::function<PeerReply(const PeerRequest&)>;

    struct Options {
        int workerThreads = 4;
        // A recorded request keeps at most this much of its body (bodySize stays exact).
        qint64 recordBodyLimit = 1 << 20;
        RequestParser::Limits limits;
    };

    PeerServer();
    explicit PeerServer(Options options);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // Closes the listeners and every connection and ends the threads. Call it before state
    // that handlers use goes away; the destructor calls it too.
    void stop();

    // Starts an HTTPS listener and returns its port (0 picks a free one). Throws on failure.
    quint16 listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    // Starts a plain HTTP listener beside it.
    quint16 listenPlain(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);

    // "https://<address>:<port>" of the first HTTPS listener ("https://127.0.0.1:<port>" on loopback).
    QString baseUrl() const;
    quint16 port() const;

    // The certificate and key served to new connections; replaceable between requests.
    TlsIdentity identity() const;
    void setIdentity(const TlsIdentity& identity);

    // Adds a route. The pattern is a path whose segments may be "{name}" placeholders, which
    // the handler reads from PeerRequest::params. A later route for the same method and
    // pattern replaces the earlier one.
    void route(const QByteArray& method, const QString& pattern, Handler handler);

    // The next `times` requests with this method and path (without query) get `reply`
    // instead of the route's answer; times < 0 keeps it until clearScripts().
    void script(const QByteArray& method, const QByteArray& path, PeerReply reply, int times = 1);
    void clearScripts();

    // Every request received so far, in order of arrival (complete requests only).
    QList<PeerRequest> requests() const;
    QList<PeerRequest> requests(const QByteArray& method, const QByteArray& path) const;
    void clearRequests();
    // Blocks the calling thread until at least `count` requests have arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const;
    // Connections accepted so far (both listeners).
    int acceptedConnections() const { return m_accepted.load(); }

    // Used by the connections: records the request and finds its reply.
    PeerReply dispatch(PeerRequest& request);
    QSslConfiguration sslConfiguration() const;
    const Options& options() const { return m_options; }
    // Hands an accepted socket to the next worker thread.
    void assign(qintptr descriptor, bool tls);

private:
    struct Route;
    struct Script;
    struct Worker;
    quint16 startListener(quint16 port, const QHostAddress& address, bool tls);

    Options m_options;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_arrived;
    TlsIdentity m_identity;
    QList<std::shared_ptr<Route>> m_routes;
    QList<Script> m_scripts;
    QList<PeerRequest> m_requests;
    quint16 m_tlsPort = 0;
    QHostAddress m_tlsAddress{QHostAddress::LocalHost};

    std::unique_ptr<QThread> m_acceptThread;
    QObject* m_acceptContext = nullptr;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<int> m_nextWorker{0};
    std::atomic<int> m_accepted{0};
};

} // namespace quillmer::peer
