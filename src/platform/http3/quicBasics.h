#pragma once

#include <QByteArray>

#include <nghttp3/nghttp3.h>
#include <ngtcp2/ngtcp2.h>

// What both ends of a QUIC connection built on ngtcp2 and nghttp3 set up alike.
namespace quillmer::QuicBasics {

inline constexpr uint64_t kMiB = 1024 * 1024;

// Nanoseconds of CLOCK_MONOTONIC, the time stamps ngtcp2 works with.
ngtcp2_tstamp monotonicNow();

// A copy of the bytes nghttp3 hands over in a reference-counted buffer.
QByteArray bytesOf(nghttp3_rcbuf* buffer);

// Installs the packet protection callbacks of ngtcp2's crypto helper that client and server
// share; the side-specific initial callbacks are left to the caller.
void setCryptoCallbacks(ngtcp2_callbacks& callbacks);

} // namespace quillmer::QuicBasics
