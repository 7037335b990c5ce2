/*
 * Holds an optional certificate pin and a refusal flag under one lock, and judges a server by the
 * SHA-256 of its leaf certificate. Without a pin everything is accepted.
 */
#include "node/tlsPinningDelegate.h"

#include "node/nodeTransportError.h"

#include <openssl/evp.h>

namespace quillmer {

std::optional<QString> TLSPinningDelegate::pinnedFingerprintHex() const
{
    std::lock_guard lock(m_lock);
    return m_pinnedFingerprintHex;
}

void TLSPinningDelegate::setPinnedFingerprintHex(std::optional<QString> pin)
{
    std::lock_guard lock(m_lock);
    m_pinnedFingerprintHex = std::move(pin);
    // A refusal belongs to the pin it was judged by, so a new pin starts clean.
    m_refused = false;
}

void TLSPinningDelegate::recordRefusal()
{
    std::lock_guard lock(m_lock);
    m_refused = true;
}

bool TLSPinningDelegate::refusedSincePinned() const
{
    std::lock_guard lock(m_lock);
    return m_refused;
}

bool TLSPinningDelegate::acceptsServerChain(const QList<QByteArray>& derChain) const
{
    return acceptsFingerprint(leafFingerprint(derChain));
}

// With a pin set, a missing fingerprint is refused. The comparison is exact, so both sides must be
// lower-case hex.
bool TLSPinningDelegate::acceptsFingerprint(const std::optional<QString>& leafFingerprint) const
{
    const auto pin = pinnedFingerprintHex();
    return !pin || (leafFingerprint && *leafFingerprint == *pin);
}

// Test and write share one lock, so of two concurrent callers the first one's fingerprint stays.
void TLSPinningDelegate::pinIfUnset(const QString& fingerprint)
{
    std::lock_guard lock(m_lock);
    if (!m_pinnedFingerprintHex)
        m_pinnedFingerprintHex = fingerprint.toLower();
}

std::function<void(const QString&)> TLSPinningDelegate::guardRequest(const QUrl& url) const
{
    const std::optional<QString> pin = pinnedFingerprintHex();
    if (pin && url.scheme().compare(u"https", Qt::CaseInsensitive) != 0)
        throw NodeTransportError(NodeTransportError::Kind::refusedByPin, {});
    // The pin is captured by value: changing it later does not affect a request already under way.
    return [pin](const QString& fingerprint) {
        if (pin && fingerprint.toLower() != *pin)
            throw NodeTransportError(NodeTransportError::Kind::refusedByPin, {});
    };
}

// Takes the first certificate as the leaf, so the chain must be in that order.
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
    // 32 digest bytes become 64 lower-case hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace quillmer
