/*
 * Wraps one OpenSSL digest context that is prepared on construction, fed by update and closed by
 * finishHex, with OpenSSL failures turned into std::runtime_error.
 */
#include "upload/sha256Digest.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <stdexcept>

namespace quillmer {

Sha256Digest::Sha256Digest()
    : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(m_ctx);
        throw std::runtime_error("SHA-256 unavailable");
    }
}

Sha256Digest::~Sha256Digest()
{
    EVP_MD_CTX_free(m_ctx);
}

void Sha256Digest::update(const void* data, size_t size)
{
    if (EVP_DigestUpdate(m_ctx, data, size) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

QString Sha256Digest::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_ctx, digest, &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace quillmer
