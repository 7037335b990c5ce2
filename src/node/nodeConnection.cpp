/*
 * Opens one TCP connection to a node, wraps it in TLS when asked, and sends and receives bytes
 * under a deadline and an optional cancel token. The constructor connects and shakes hands, so an
 * object that exists is ready for send() and receive(). The socket never blocks: a call that
 * cannot go on waits in waitFor(), which polls the socket together with the token, and TLS calls
 * get there through waitForSsl(). The PinBox carries the expected fingerprint into the handshake
 * and the observed one out.
 */
#include "node/nodeConnection.h"

#include "base/cancelToken.h"
#include "base/hostLookup.h"
#include "node/nwClientError.h"
#include "node/tlsPinningDelegate.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace quillmer::NodeInboxNW {

namespace {

// The slot is allocated once for the process; handshake() stores the PinBox under it and
// verifyLeaf() finds it there, so both must use the same number.
int pinBoxIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The handshake's certificate check: records the leaf's fingerprint and, with a pin, accepts only
// that leaf. No chain, expiry or host-name evaluation takes place.
int verifyLeaf(X509_STORE_CTX* store, void*)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* box = static_cast<PinBox*>(SSL_get_ex_data(ssl, pinBoxIndex()));
    // Cleared first, so a box used before cannot show an earlier fingerprint when this certificate
    // cannot be read.
    box->observed.reset();
    if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
        // With a null pointer i2d_X509 allocates the buffer itself, which is why it is freed
        // below.
        unsigned char* der = nullptr;
        const int length = i2d_X509(leaf, &der);
        if (length > 0)
            box->observed = TLSPinningDelegate::sha256Hex(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
    }
    // Without a pin any leaf passes and its fingerprint is left for the caller; with a pin, an
    // unreadable leaf is refused.
    if (!box->expected || (box->observed && *box->observed == *box->expected))
        return 1;
    // handshake() looks for this very code to tell a pin mismatch from other TLS failures.
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

SSL_CTX* clientContext()
{
    static SSL_CTX* const context = [] {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        // Peer verification makes a refusal by verifyLeaf() abort the handshake; without it a
        // client would carry on regardless.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, verifyLeaf, nullptr);
        // ALPN entries start with their length: 8 for "http/1.1". The array has 10 bytes, and the
        // terminating zero is left out, so 9 are passed.
        static const unsigned char alpn[] = "\x08http/1.1";
        SSL_CTX_set_alpn_protos(ctx, alpn, sizeof alpn - 1);
        // Partial writes let writeRaw() advance by what was taken, and a retry may then come from
        // a different address.
        SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // The server closes after its answer; a missing close_notify is an ordinary end, and
        // the response framing (not TLS) decides whether the answer is whole.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        return ctx;
    }();
    return context;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes the oldest entry from this thread's error queue, so callers clear the queue before each
// TLS call; otherwise a stale error would be reported.
QString sslErrorText()
{
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QStringLiteral("连接被关闭");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// OpenSSL writes with write(2), which raises SIGPIPE on a closed connection. The signal is blocked
// on this thread for the write and a pending one is taken away before the mask is restored.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the block belongs to someone else and is left in place by the
        // destructor.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeBlock()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                // The zero timeout takes the pending signal without ever waiting for one.
                const timespec zero{};
                sigtimedwait(&m_set, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_wasPending = false;
};

} // namespace

NodeConnection::NodeConnection(const QString& host, quint16 port, bool tls, PinBox& pins, Deadline deadline,
                               const CancelToken* cancel)
    : m_cancel(cancel)
{
    try {
        connectTcp(host, port, deadline);
        if (tls)
            handshake(host, pins, deadline);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the socket and TLS state are
        // released here.
        release();
        throw;
    }
}

NodeConnection::~NodeConnection()
{
    release();
}

// SSL_free leaves a descriptor given by SSL_set_fd open, so it is closed separately. Resetting
// both members makes a second call harmless.
void NodeConnection::release()
{
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void NodeConnection::waitFor(short events, Deadline deadline)
{
    for (;;) {
        if (m_cancel)
            m_cancel->throwIfCancelled();
        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw NWClientError::timeout();
        // poll() ignores a negative descriptor, so the second entry is inert without a token.
        pollfd fds[2] = {{m_fd, events, 0}, {m_cancel ? m_cancel->waitHandle() : -1, POLLIN, 0}};
        // One poll lasts at most a minute, which keeps the value within int; with 90 s left, the
        // loop polls for 60 s and then for the rest.
        const int ready = ::poll(fds, 2, int(std::min<qint64>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
            throw NWClientError::connectFailed(systemError(errno));
        if (ready > 0 && fds[1].revents != 0 && m_cancel)
            m_cancel->throwIfCancelled();
        // Errors and hang-ups return too, and the caller's next socket call reports them.
        if (ready > 0 && fds[0].revents != 0)
            return;
    }
}

namespace {

// Turns the outcome of the lookup into the exceptions the rest of the connection uses, and hands
// over ownership of the address list.
HostLookup::AddressList resolve(const QByteArray& host, quint16 port, Deadline deadline, const CancelToken* cancel)
{
    HostLookup::Result found = HostLookup::resolve(host, port, SOCK_STREAM, deadline, cancel);
    switch (found.outcome) {
    case HostLookup::Outcome::resolved:
        break;
    case HostLookup::Outcome::failed:
        throw NWClientError::connectFailed(QString::fromLocal8Bit(gai_strerror(found.status)));
    case HostLookup::Outcome::cancelled:
        throw Cancelled();
    case HostLookup::Outcome::timedOut:
        throw NWClientError::timeout();
    }
    return std::move(found.addresses);
}

} // namespace

// Tries the addresses in order and keeps the first that connects. One deadline covers them all, so
// a timeout or cancel in waitFor() ends the whole attempt; otherwise the last address's error is
// reported.
void NodeConnection::connectTcp(const QString& host, quint16 port, Deadline deadline)
{
    const HostLookup::AddressList addresses = resolve(host.toUtf8(), port, deadline, m_cancel);
    addrinfo* const found = addresses.get();

    int lastError = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (m_fd < 0) {
            lastError = errno;
            continue;
        }
        // Turns off Nagle's delay, so a small write goes out without waiting for earlier data to
        // be acknowledged.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0)
            return;
        if (errno == EINPROGRESS) {
            waitFor(POLLOUT, deadline);
            // A writable socket only means that the attempt is over; SO_ERROR tells whether it
            // succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return;
            lastError = error;
        } else {
            lastError = errno;
        }
        ::close(m_fd);
        // Forgotten at once, so release() cannot close a descriptor number that is no longer ours.
        m_fd = -1;
    }
    throw NWClientError::connectFailed(systemError(lastError));
}

// Returns when the same TLS call should be repeated and throws when it failed for good. It must
// directly follow that call, since it reads errno and the error queue. Either direction may be
// wanted, because TLS can need to read in order to write.
void NodeConnection::waitForSsl(int sslResult, Deadline deadline, const char* step)
{
    const int error = SSL_get_error(m_ssl, sslResult);
    if (error == SSL_ERROR_WANT_READ)
        return waitFor(POLLIN, deadline);
    if (error == SSL_ERROR_WANT_WRITE)
        return waitFor(POLLOUT, deadline);
    if (error == SSL_ERROR_SYSCALL && errno != 0)
        throw NWClientError::connectFailed(QString::fromUtf8(step) + systemError(errno));
    throw NWClientError::connectFailed(QString::fromUtf8(step) + sslErrorText());
}

void NodeConnection::handshake(const QString& host, PinBox& pins, Deadline deadline)
{
    m_ssl = SSL_new(clientContext());
    SSL_set_fd(m_ssl, m_fd);
    // Only the pointer is stored, so the box must stay alive while the handshake can call
    // verifyLeaf().
    SSL_set_ex_data(m_ssl, pinBoxIndex(), &pins);
    const QByteArray asciiHost = host.toUtf8();
    // The server name extension carries host names only, so an IP literal is left out.
    if (!HostLookup::isIpLiteral(asciiHost))
        SSL_set_tlsext_host_name(m_ssl, asciiHost.constData());
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_connect(m_ssl);
        if (rc == 1)
            return;
        // Checked before waitForSsl(), which would report the mismatch as an ordinary connection
        // failure without the two fingerprints.
        if (SSL_get_error(m_ssl, rc) == SSL_ERROR_SSL && SSL_get_verify_result(m_ssl) == X509_V_ERR_CERT_REJECTED
            && pins.expected)
            throw NWClientError::certificateRefused(pins.observed, *pins.expected);
        waitForSsl(rc, deadline, "TLS 握手失败：");
    }
}

void NodeConnection::writeRaw(const char* data, qsizetype size, Deadline deadline)
{
    const SigpipeBlock noSigpipe;
    while (size > 0) {
        ERR_clear_error();
        errno = 0;
        // SSL_write takes an int, so larger data goes out in pieces of at most 1 GiB.
        const int chunk = int(std::min<qsizetype>(size, 1 << 30));
        const int rc = SSL_write(m_ssl, data, chunk);
        if (rc > 0) {
            data += rc;
            size -= rc;
            continue;
        }
        waitForSsl(rc, deadline, "发送失败：");
    }
}

void NodeConnection::send(const QByteArray& head, const QByteArray& body, Deadline deadline)
{
    if (m_ssl) {
        writeRaw(head.constData(), head.size(), deadline);
        writeRaw(body.constData(), body.size(), deadline);
        return;
    }
    // Without TLS, head and body go to one sendmsg, so they can leave together without being
    // copied into one buffer.
    iovec parts[2] = {{const_cast<char*>(head.constData()), size_t(head.size())},
                      {const_cast<char*>(body.constData()), size_t(body.size())}};
    int first = 0;
    while (first < 2) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = size_t(2 - first);
        // MSG_NOSIGNAL does for this path what SigpipeBlock does for TLS writes.
        const ssize_t sent = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(POLLOUT, deadline);
                continue;
            }
            if (errno == EINTR)
                continue;
            throw NWClientError::connectFailed(QStringLiteral("发送失败：") + systemError(errno));
        }
        size_t left = size_t(sent);
        // With a head of 200 bytes, a body of 1000 and 500 sent, the head is finished and the body
        // resumes at offset 300 with 700 left.
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            parts[first].iov_len = 0;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

// Returns as soon as some bytes are there, at most `capacity`, and 0 once the server has closed
// its side.
qsizetype NodeConnection::receive(char* buffer, qsizetype capacity, Deadline deadline)
{
    const int want = int(std::min<qsizetype>(capacity, 1 << 30));
    // The limit holds also while the server keeps sending: a fast endless answer ends with it.
    if (std::chrono::steady_clock::now() >= deadline)
        throw NWClientError::timeout();
    for (;;) {
        if (m_ssl) {
            ERR_clear_error();
            errno = 0;
            // Read before waiting: OpenSSL may already hold decrypted bytes that poll() on the
            // socket would not show.
            const int rc = SSL_read(m_ssl, buffer, want);
            if (rc > 0)
                return rc;
            const int error = SSL_get_error(m_ssl, rc);
            if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0))
                return 0;
            waitForSsl(rc, deadline, "接收失败：");
            continue;
        }
        const ssize_t got = ::recv(m_fd, buffer, size_t(want), 0);
        if (got >= 0)
            return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            waitFor(POLLIN, deadline);
        else if (errno != EINTR)
            throw NWClientError::connectFailed(QStringLiteral("接收失败：") + systemError(errno));
    }
}

} // namespace quillmer::NodeInboxNW
