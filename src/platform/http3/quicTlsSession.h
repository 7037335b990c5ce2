#pragma once

#include <QByteArray>
#include <QString>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <memory>
#include <optional>

namespace quillmer {

// The TLS side of one QUIC connection on GnuTLS, set up alike at both ends: TLS 1.3 only, the
// cipher suites and groups QUIC allows, ALPN "h3" required. A client names the host it dials
// (SNI, for DNS names only) and fingerprints the server's leaf certificate (SHA-256 of its DER)
// in the certificate hook, which refuses any certificate but a pinned one; without a pin any
// certificate is accepted. A server presents its credentials and learns the name the client
// asked for. Setting up throws Http3Error(handshakeFailed) naming the step GnuTLS refused.
class QuicTlsSession {
public:
    // Certificate credentials: empty for a client (its session checks the server's certificate
    // itself), or a server's certificate chain and private key. Shared by the sessions that use
    // them, so swapping a server's certificate leaves open connections theirs.
    class Credentials {
    public:
        Credentials();
        Credentials(const QByteArray& certificatePem, const QByteArray& privateKeyPem);
        ~Credentials();
        Credentials(const Credentials&) = delete;
        Credentials& operator=(const Credentials&) = delete;

        gnutls_certificate_credentials_t native() const { return m_native; }

    private:
        gnutls_certificate_credentials_t m_native = nullptr;
    };

    // A client session for `host` (a DNS name or an IP literal).
    QuicTlsSession(const QString& host, std::optional<QString> pinnedFingerprintHex);
    // A server session presenting `credentials`.
    explicit QuicTlsSession(std::shared_ptr<const Credentials> credentials);
    ~QuicTlsSession();
    QuicTlsSession(const QuicTlsSession&) = delete;
    QuicTlsSession& operator=(const QuicTlsSession&) = delete;

    // Hands the session to `conn`; ngtcp2's crypto callbacks find the connection through it.
    void attach(ngtcp2_conn* conn);

    // After the handshake: whether both ends agreed on "h3".
    bool agreedOnH3() const;
    // Client: the leaf certificate's fingerprint (64 lower-case hex) once the server sent one.
    const QString& peerFingerprint() const { return m_peerFingerprint; }
    // Client: whether the pin refused the server's certificate.
    bool pinRefused() const { return m_pinRefused; }
    // Server: the DNS name the client asked for, empty when it sent none.
    QString requestedServerName() const;

private:
    void setUp(unsigned int role);
    static int verifyPeer(gnutls_session_t session);

    struct SessionDeleter {
        void operator()(gnutls_session_int* native) const;
    };

    std::shared_ptr<const Credentials> m_credentials;
    std::unique_ptr<gnutls_session_int, SessionDeleter> m_native;
    ngtcp2_crypto_conn_ref m_connRef{};
    ngtcp2_conn* m_conn = nullptr;
    std::optional<QString> m_pin;
    QString m_peerFingerprint;
    bool m_pinRefused = false;
};

} // namespace quillmer
