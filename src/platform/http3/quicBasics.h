#pragma once

#include <QByteArray>

#include <ngtcp2/ngtcp2.h>
#include <nghttp3/nghttp3.h>

// What both ends of a QUIC connection built on ngtcp2 and nghttp3 set up alike.
namespace quillmer::QuicBasics {

// TLS 1.3 only, the cipher suites QUIC allows, no middlebox compatibility records.
inline constexpr const char* kTlsPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:"
    "%DISABLE_TLS13_COMPAT_MODE";

// Nanoseconds of CLOCK_MONOTONIC, the time stamps ngtcp2 works with.
ngtcp2_tstamp monotonicNow();

// A copy of the bytes nghttp3 hands over in a reference-counted buffer.
QByteArray bytesOf(nghttp3_rcbuf* buffer);

// Installs the packet protection callbacks of ngtcp2's crypto helper that client and server
// share; the side-specific initial callbacks are left to the caller.
void setCryptoCallbacks(ngtcp2_callbacks& callbacks);

} // namespace quillmer::QuicBasics
