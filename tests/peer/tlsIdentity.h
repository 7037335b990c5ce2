#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

namespace quillmer::peer {

// A self-signed certificate and its private key, made fresh with OpenSSL for a simulator run.
// The certificate names the loopback addresses and "localhost", so clients that trust it as a
// CA verify the host name as they would for a real server.
class TlsIdentity {
public:
    // A new P-256 key and a certificate valid from an hour ago for thirty days.
    static TlsIdentity generate(const QString& commonName = QStringLiteral("quillmer-testpeer"));

    const QSslCertificate& certificate() const { return m_certificate; }
    const QSslKey& privateKey() const { return m_key; }
    QByteArray certificatePem() const { return m_certificate.toPem(); }
    QByteArray certificateDer() const { return m_certificate.toDer(); }
    QByteArray privateKeyPem() const { return m_key.toPem(); }
    // SHA-256 of the certificate's DER bytes, 64 lower-case hex characters.
    QString sha256Fingerprint() const;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace quillmer::peer
