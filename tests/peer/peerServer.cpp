/*
 * Accepts connections on one thread, spreads them in turn over worker threads and answers their
 * requests. A listener passes each socket to assign(), which creates a PeerConnection on a worker;
 * that connection calls dispatch(), which records the request and looks for a scripted reply, then
 * a route, then falls back to 404. m_mutex guards the routes, scripts, recorded requests, identity
 * and first HTTPS address, as callers may change them while workers read. Listeners can only be
 * started before stop(), which ends the accept thread first and the workers after it.
 */
#include "peer/peerServer.h"

#include "peer/peerConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QThread>

#include <openssl/crypto.h>

#include <stdexcept>

namespace quillmer::peer {

struct PeerServer::Route {
    QByteArray method;
    QStringList segments;
    Handler handler;
};

struct PeerServer::Script {
    QByteArray method;
    QByteArray path;
    PeerReply reply;
    // Uses left; a value of zero or below is never counted down, so the script stays.
    int remaining = 1;
};

struct PeerServer::Worker {
    std::unique_ptr<QThread> thread;
    // Lives on the thread and is the parent of its connections, so stopThread() can delete them
    // there.
    QObject* context = nullptr;
};

namespace {

// Accepts sockets on the accept thread and hands each to a worker thread at once.
class Listener : public QTcpServer {
public:
    Listener(PeerServer& server, bool tls, QObject* parent)
        : QTcpServer(parent)
        , m_server(server)
        , m_tls(tls)
    {
    }

protected:
    // Passing on the bare descriptor lets the socket object be created on the worker thread that
    // will use it.
    void incomingConnection(qintptr descriptor) override { m_server.assign(descriptor, m_tls); }

private:
    PeerServer& m_server;
    bool m_tls;
};

std::unique_ptr<QThread> startThread(QObject*& context, const QString& name)
{
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(name);
    // No parent, because an object with a parent cannot be moved to another thread.
    context = new QObject;
    context->moveToThread(thread.get());
    thread->start();
    return thread;
}

// Must be called from another thread: the blocking call would otherwise wait for itself. The
// context is deleted last, when its thread no longer runs.
void stopThread(std::unique_ptr<QThread>& thread, QObject* context)
{
    // The objects living on the thread are deleted there, with whatever they left for deferred
    // deletion; then OpenSSL's state for the thread is freed and the thread ends.
    QMetaObject::invokeMethod(
        context,
        [context] {
            qDeleteAll(context->children());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            OPENSSL_thread_stop();
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete context;
}

// Only placeholders are decoded, and only after splitting: "/s/{id}" takes "/s/a%2Fb" with id
// "a/b", and "/s/" with an empty id. `params` is written on a full match only, so a failed try
// leaves nothing behind.
bool matches(const QStringList& pattern, const QList<QByteArray>& path, QHash<QString, QString>& params)
{
    if (pattern.size() != path.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& part = pattern[i];
        if (part.startsWith(u'{') && part.endsWith(u'}')) {
            found.insert(part.mid(1, part.size() - 2), QString::fromUtf8(QByteArray::fromPercentEncoding(path[i])));
        } else if (part.toUtf8() != path[i]) {
            return false;
        }
    }
    params = found;
    return true;
}

} // namespace

PeerServer::PeerServer()
    : PeerServer(Options{})
{
}

PeerServer::PeerServer(Options options)
    : m_options(options)
    , m_identity(TlsIdentity::generate())
{
    m_acceptThread = startThread(m_acceptContext, QStringLiteral("peer-accept"));
    for (int i = 0; i < std::max(1, m_options.workerThreads); ++i) {
        auto worker = std::make_unique<Worker>();
        worker->thread = startThread(worker->context, QStringLiteral("peer-worker-%1").arg(i));
        m_workers.push_back(std::move(worker));
    }
}

PeerServer::~PeerServer()
{
    stop();
}

void PeerServer::stop()
{
    if (!m_acceptThread)
        return;
    // New sockets stop first, so assign() cannot reach a worker that is going away.
    stopThread(m_acceptThread, m_acceptContext);
    m_acceptThread.reset();
    for (auto& worker : m_workers)
        stopThread(worker->thread, worker->context);
    m_workers.clear();
}

quint16 PeerServer::startListener(quint16 port, const QHostAddress& address, bool tls)
{
    quint16 bound = 0;
    QString failure;
    QMetaObject::invokeMethod(
        m_acceptContext,
        [&] {
            // Created on the accept thread, where its parent lives. Capturing locals by reference
            // works because the call blocks until the lambda is done.
            auto* listener = new Listener(*this, tls, m_acceptContext);
            if (listener->listen(address, port)) {
                bound = listener->serverPort();
            } else {
                failure = listener->errorString();
                delete listener;
            }
        },
        Qt::BlockingQueuedConnection);
    if (bound == 0)
        throw std::runtime_error("simulator cannot listen: " + failure.toStdString());
    return bound;
}

quint16 PeerServer::listen(quint16 port, const QHostAddress& address)
{
    const quint16 bound = startListener(port, address, true);
    QMutexLocker lock(&m_mutex);
    // Only the first HTTPS listener defines baseUrl() and port().
    if (m_tlsPort == 0) {
        m_tlsPort = bound;
        m_tlsAddress = address;
    }
    return bound;
}

quint16 PeerServer::listenPlain(quint16 port, const QHostAddress& address)
{
    return startListener(port, address, false);
}

QString PeerServer::baseUrl() const
{
    QMutexLocker lock(&m_mutex);
    const QString host = m_tlsAddress.protocol() == QAbstractSocket::IPv6Protocol
        ? u'[' + m_tlsAddress.toString() + u']'
        : m_tlsAddress.toString();
    return QStringLiteral("https://%1:%2").arg(host).arg(m_tlsPort);
}

quint16 PeerServer::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_tlsPort;
}

TlsIdentity PeerServer::identity() const
{
    QMutexLocker lock(&m_mutex);
    return m_identity;
}

void PeerServer::setIdentity(const TlsIdentity& identity)
{
    QMutexLocker lock(&m_mutex);
    m_identity = identity;
}

QSslConfiguration PeerServer::sslConfiguration() const
{
    const TlsIdentity current = identity();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(current.certificate());
    config.setPrivateKey(current.privateKey());
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return config;
}

void PeerServer::route(const QByteArray& method, const QString& pattern, Handler handler)
{
    auto route = std::make_shared<Route>();
    route->method = method;
    route->segments = pattern.split(u'/');
    route->handler = std::move(handler);
    QMutexLocker lock(&m_mutex);
    for (auto& existing : m_routes) {
        if (existing->method == method && existing->segments == route->segments) {
            // Replaced in place, so the route keeps its rank; dispatch() takes the first match,
            // and "/s/{id}" added before "/s/new" would answer both.
            existing = route;
            return;
        }
    }
    m_routes.append(route);
}

void PeerServer::script(const QByteArray& method, const QByteArray& path, PeerReply reply, int times)
{
    QMutexLocker lock(&m_mutex);
    m_scripts.append(Script{method, path, std::move(reply), times});
}

void PeerServer::clearScripts()
{
    QMutexLocker lock(&m_mutex);
    m_scripts.clear();
}

QList<PeerRequest> PeerServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<PeerRequest> PeerServer::requests(const QByteArray& method, const QByteArray& path) const
{
    QList<PeerRequest> out;
    for (const PeerRequest& r : requests()) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

void PeerServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

bool PeerServer::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const
{
    QDeadlineTimer deadline(timeout);
    QMutexLocker lock(&m_mutex);
    while (m_requests.size() < count) {
        // The wait releases the mutex, so requests can be recorded meanwhile. After a timeout the
        // count is checked once more, as one may have arrived at the last moment.
        if (!m_arrived.wait(&m_mutex, deadline))
            return m_requests.size() >= count;
    }
    return true;
}

void PeerServer::assign(qintptr descriptor, bool tls)
{
    ++m_accepted;
    // fetch_add() returns the old value: four workers are used as 0, 1, 2, 3, 0.
    const int index = m_nextWorker.fetch_add(1) % int(m_workers.size());
    QObject* context = m_workers[index]->context;
    QMetaObject::invokeMethod(
        context, [this, descriptor, tls, context] { new PeerConnection(*this, descriptor, tls, context); },
        Qt::QueuedConnection);
}

PeerReply PeerServer::dispatch(PeerRequest& request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the answer is found, so a waiter can wake before the handler has run;
        // the copy is taken before route parameters are filled in.
        PeerRequest recorded = request;
        if (recorded.body.size() > m_options.recordBodyLimit)
            recorded.body.truncate(m_options.recordBodyLimit);
        m_requests.append(std::move(recorded));
        m_arrived.wakeAll();

        for (qsizetype i = 0; i < m_scripts.size(); ++i) {
            Script& s = m_scripts[i];
            if (s.method != request.method || s.path != request.path)
                continue;
            // Copied before removeAt(), which ends the life of `s`. With times = 2, remaining goes
            // 2, 1, 0 and the third request moves on to the next script or the route.
            PeerReply reply = s.reply;
            if (s.remaining > 0 && --s.remaining == 0)
                m_scripts.removeAt(i);
            return reply;
        }

        const QList<QByteArray> segments = request.path.split('/');
        for (const auto& route : m_routes) {
            if (route->method == request.method && matches(route->segments, segments, request.params)) {
                handler = route->handler;
                break;
            }
        }
    }
    if (!handler)
        return PeerReply::json(
            404, {{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("not found")}});
    // Called without the lock, so handlers run side by side and may call the server's own methods
    // that take it.
    return handler(request);
}

} // namespace quillmer::peer
