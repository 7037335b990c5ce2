#include "node/tlsPinningDelegate.h"

#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/evp.h>

namespace quillmer {

namespace {

const char* const refusedProperty = "quillmerRefusedByPin";

QList<QByteArray> derChain(const QNetworkReply* reply)
{
    QList<QByteArray> out;
    for (const QSslCertificate& c : reply->sslConfiguration().peerCertificateChain())
        out.append(c.toDer());
    if (out.isEmpty()) {
        const QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
        if (!leaf.isNull())
            out.append(leaf.toDer());
    }
    return out;
}

void refuse(QNetworkReply* reply)
{
    reply->setProperty(refusedProperty, true);
    reply->abort();
}

} // namespace

std::optional<QString> TLSPinningDelegate::pinnedFingerprintHex() const
{
    std::lock_guard lock(m_lock);
    return m_pinnedFingerprintHex;
}

void TLSPinningDelegate::setPinnedFingerprintHex(std::optional<QString> pin)
{
    std::lock_guard lock(m_lock);
    m_pinnedFingerprintHex = std::move(pin);
}

bool TLSPinningDelegate::acceptsServerChain(const QList<QByteArray>& derChain) const
{
    return acceptsFingerprint(leafFingerprint(derChain));
}

bool TLSPinningDelegate::acceptsFingerprint(const std::optional<QString>& leafFingerprint) const
{
    const auto pin = pinnedFingerprintHex();
    return !pin || (leafFingerprint && *leafFingerprint == *pin);
}

void TLSPinningDelegate::pinIfUnset(const QString& fingerprint)
{
    std::lock_guard lock(m_lock);
    if (!m_pinnedFingerprintHex)
        m_pinnedFingerprintHex = fingerprint.toLower();
}

void TLSPinningDelegate::watch(QNetworkReply* reply) const
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>&) {
        if (acceptsServerChain(derChain(reply)))
            reply->ignoreSslErrors();
        else
            refuse(reply);
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [this, reply] {
        if (!acceptsServerChain(derChain(reply)))
            refuse(reply);
    });
}

bool TLSPinningDelegate::refusedByPin(const QNetworkReply* reply)
{
    return reply->property(refusedProperty).toBool();
}

std::optional<QString> TLSPinningDelegate::leafFingerprint(const QList<QByteArray>& derChain)
{
    if (derChain.isEmpty())
        return std::nullopt;
    return sha256Hex(derChain.front());
}

QString TLSPinningDelegate::sha256Hex(const QByteArray& der)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(der.constData(), size_t(der.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace quillmer
