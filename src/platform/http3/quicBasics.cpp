/*
 * Holds the small pieces that connection code needs around ngtcp2 and nghttp3: a clock, a buffer
 * copy and a callback table filler.
 */
#include "platform/http3/quicBasics.h"

#include <ngtcp2/ngtcp2_crypto.h>

#include <ctime>

namespace quillmer::QuicBasics {

ngtcp2_tstamp monotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before multiplying: 2 s and 5 ns give 2,000,000,005.
    return uint64_t(ts.tv_sec) * NGTCP2_SECONDS + uint64_t(ts.tv_nsec);
}

QByteArray bytesOf(nghttp3_rcbuf* buffer)
{
    const nghttp3_vec vec = nghttp3_rcbuf_get_buf(buffer);
    // The deep copy stays valid after the buffer's reference is released.
    return QByteArray(reinterpret_cast<const char*>(vec.base), qsizetype(vec.len));
}

void setCryptoCallbacks(ngtcp2_callbacks& callbacks)
{
    // This helper drives the TLS session set as the connection's native handle, so one must be
    // attached before handshake data arrives.
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
}

} // namespace quillmer::QuicBasics
