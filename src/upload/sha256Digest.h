#pragma once

#include <QString>

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace quillmer {

// SHA-256 fed piece by piece, through OpenSSL's EVP interface (which uses the CPU's SHA
// instructions), finished as 64 lowercase hex digits. Lets a reader hash each block while it is
// still in the CPU's cache.
class Sha256Digest {
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void update(const void* data, size_t size);
    // The digest of everything fed so far; call once.
    QString finishHex();

private:
    EVP_MD_CTX* m_ctx;
};

} // namespace quillmer
