/*
 * Builds a GnuTLS session ready for QUIC and ties it to an ngtcp2 connection. Both constructors go
 * through setUp(), which stores a pointer to m_connRef in the session; the crypto callbacks and
 * verifyPeer() get back to this object through that reference. attach() must follow before the
 * handshake runs, since until then the reference yields a null connection. During a client
 * handshake verifyPeer() records the fingerprint and the pin's verdict, which the accessors report
 * afterwards.
 */
#include "platform/http3/quicTlsSession.h"

#include "base/hostLookup.h"
#include "platform/http3/http3Error.h"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <cstring>
#include <utility>

namespace quillmer {

namespace {

// TLS 1.3 only, the cipher suites QUIC allows, no middlebox compatibility records.
constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:"
    "%DISABLE_TLS13_COMPAT_MODE";

// The one application protocol either end speaks.
constexpr char kAlpn[] = "h3";
// The terminating zero is not part of the protocol name, so the length is 2.
constexpr unsigned int kAlpnLength = sizeof kAlpn - 1;

void check(int rv, const char* step)
{
    if (rv != 0)
        throw Http3Error(Http3Error::Kind::handshakeFailed,
                         QString::fromLatin1(step) + QStringLiteral("：") + QString::fromUtf8(gnutls_strerror(rv)));
}

gnutls_datum_t datumOf(const QByteArray& bytes)
{
    // The datum borrows the array's memory, so the array must outlive each use; the const_cast
    // only satisfies GnuTLS's non-const field.
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())), unsigned(bytes.size())};
}

} // namespace

QuicTlsSession::Credentials::Credentials()
{
    check(gnutls_certificate_allocate_credentials(&m_native), "credentials");
}

QuicTlsSession::Credentials::Credentials(const QByteArray& certificatePem, const QByteArray& privateKeyPem)
    : Credentials()
{
    const gnutls_datum_t certificate = datumOf(certificatePem);
    const gnutls_datum_t key = datumOf(privateKeyPem);
    // Thrown after the delegated constructor finished, so the destructor frees the credentials.
    check(gnutls_certificate_set_x509_key_mem(m_native, &certificate, &key, GNUTLS_X509_FMT_PEM), "certificate");
}

QuicTlsSession::Credentials::~Credentials()
{
    gnutls_certificate_free_credentials(m_native);
}

QuicTlsSession::QuicTlsSession(const QString& host, std::optional<QString> pinnedFingerprintHex)
    : m_credentials(std::make_shared<const Credentials>())
    , m_pin(std::move(pinnedFingerprintHex))
{
    setUp(GNUTLS_CLIENT);
    // Installed before the handshake, so a refused certificate ends it rather than being noticed
    // afterwards.
    gnutls_session_set_verify_function(m_native.get(), verifyPeer);
    const QByteArray name = host.toUtf8();
    if (!HostLookup::isIpLiteral(name))
        check(gnutls_server_name_set(m_native.get(), GNUTLS_NAME_DNS, name.constData(), size_t(name.size())), "sni");
}

QuicTlsSession::QuicTlsSession(std::shared_ptr<const Credentials> credentials)
    : m_credentials(std::move(credentials))
{
    setUp(GNUTLS_SERVER);
}

// Members go in reverse order of declaration: the session is freed before this object's share of
// the credentials, which GnuTLS uses by pointer without owning them.
QuicTlsSession::~QuicTlsSession() = default;

void QuicTlsSession::SessionDeleter::operator()(gnutls_session_int* native) const
{
    gnutls_deinit(native);
}

void QuicTlsSession::setUp(unsigned int role)
{
    m_connRef.get_conn = [](ngtcp2_crypto_conn_ref* ref) {
        // m_conn is read at each call, so a connection attached after setUp() is found.
        return static_cast<QuicTlsSession*>(ref->user_data)->m_conn;
    };
    // The session keeps the address of this object's member, and that member the object's own, so
    // the object must stay where it was built.
    m_connRef.user_data = this;
    gnutls_session_t native = nullptr;
    check(gnutls_init(&native, role), "gnutls_init");
    // Owned before the next check, so a throw from any later step still frees the session.
    m_native.reset(native);
    check(role == GNUTLS_CLIENT ? ngtcp2_crypto_gnutls_configure_client_session(m_native.get())
                                : ngtcp2_crypto_gnutls_configure_server_session(m_native.get()),
          "configure");
    check(gnutls_priority_set_direct(m_native.get(), kPriorities, nullptr), "priority");
    check(gnutls_credentials_set(m_native.get(), GNUTLS_CRD_CERTIFICATE, m_credentials->native()), "credentials_set");
    gnutls_session_set_ptr(m_native.get(), &m_connRef);
    gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kAlpn)), kAlpnLength};
    // With the mandatory flag, a peer offering no matching protocol fails the handshake instead of
    // continuing without one.
    check(gnutls_alpn_set_protocols(m_native.get(), &alpn, 1, GNUTLS_ALPN_MANDATORY), "alpn");
}

void QuicTlsSession::attach(ngtcp2_conn* conn)
{
    m_conn = conn;
    // ngtcp2 keeps the bare handle and does not own it, so this object must outlive the
    // connection's use of TLS.
    ngtcp2_conn_set_tls_native_handle(conn, m_native.get());
}

bool QuicTlsSession::agreedOnH3() const
{
    gnutls_datum_t alpn{};
    // The selected name carries no terminator, so its length is compared before its bytes.
    return gnutls_alpn_get_selected_protocol(m_native.get(), &alpn) == 0 && alpn.size == kAlpnLength
        && std::memcmp(alpn.data, kAlpn, kAlpnLength) == 0;
}

QString QuicTlsSession::requestedServerName() const
{
    char name[256];
    size_t length = sizeof name;
    unsigned int type = 0;
    // A name that does not fit the 256-byte buffer makes the call fail and is reported as empty,
    // like an absent one.
    if (gnutls_server_name_get(m_native.get(), name, &length, &type, 0) != 0 || type != GNUTLS_NAME_DNS)
        return {};
    return QString::fromUtf8(name, qsizetype(length));
}

// GnuTLS's certificate hook: fingerprints the leaf and applies the pin.
int QuicTlsSession::verifyPeer(gnutls_session_t native)
{
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(native));
    auto* session = static_cast<QuicTlsSession*>(ref->user_data);
    unsigned int count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(native, &count);
    if (chain && count > 0) {
        uint8_t digest[32];
        // Entry 0 of the chain is the peer's own certificate; if hashing fails, the fingerprint
        // stays empty.
        if (gnutls_hash_fast(GNUTLS_DIG_SHA256, chain[0].data, chain[0].size, digest) == 0)
            session->m_peerFingerprint = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(digest), qsizetype(sizeof digest)).toHex());
    }
    if (!session->m_pin)
        return 0;
    // The empty check refuses a missing or unhashed certificate whatever the pin holds; case is
    // ignored because the pin may be written in upper-case hex.
    if (session->m_peerFingerprint.isEmpty()
        || session->m_peerFingerprint.compare(*session->m_pin, Qt::CaseInsensitive) != 0) {
        // Set before the handshake is aborted, so the caller can tell a pin mismatch from other
        // handshake failures.
        session->m_pinRefused = true;
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    return 0;
}

} // namespace quillmer
