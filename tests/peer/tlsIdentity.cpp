/*
 * Builds a self-signed server certificate with OpenSSL and hands it to Qt. generate() makes the
 * key, fills in the certificate, adds the extensions, signs last, and passes both through PEM text
 * into QSslCertificate and QSslKey. A step that goes through check() throws on failure, and the
 * smart pointers then release the OpenSSL objects.
 */
#include "peer/tlsIdentity.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace quillmer::peer {
namespace {

struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
    void operator()(X509* c) const { X509_free(c); }
};
struct FreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

// Copies the bytes, because the pointer leads into memory the BIO owns and frees.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// The certificate is passed as both issuer and subject because it signs itself. Its public key
// must already be set, since the "hash" key identifier is computed from it. X509_add_ext() stores
// a copy, so the extension is freed here.
void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

} // namespace

TlsIdentity TlsIdentity::generate(const QString& commonName)
{
    std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key");

    std::unique_ptr<X509, FreeCert> cert(X509_new());
    check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // With the top bit clear the serial has at most 127 bits, so its DER form needs no extra
    // leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // Starting an hour back keeps the certificate valid for a client whose clock is slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());

    const QByteArray cn = commonName.toUtf8();
    // This points into the certificate: the entry added below changes the subject in place, and
    // the name must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               int(cn.size()), -1, 0);
    X509_set_issuer_name(cert.get(), name);

    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");

    // The signature covers the fields set above, so any change to them belongs before this line.
    // X509_sign() returns the signature's size, hence the test for more than 0.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    std::unique_ptr<BIO, FreeBio> certBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, FreeBio> keyBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "certificate PEM");
    check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");

    TlsIdentity identity;
    identity.m_certificate = QSslCertificate(bioBytes(certBio.get()), QSsl::Pem);
    identity.m_key = QSslKey(bioBytes(keyBio.get()), QSsl::Ec, QSsl::Pem);
    // Qt returns null objects for PEM it cannot load instead of throwing.
    check(!identity.m_certificate.isNull() && !identity.m_key.isNull(), "Qt import");
    return identity;
}

QString TlsIdentity::sha256Fingerprint() const
{
    return QString::fromLatin1(QCryptographicHash::hash(m_certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

} // namespace quillmer::peer
