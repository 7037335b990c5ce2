#pragma once

#include <QtGlobal>

namespace quillmer::NodeInboxNW {

// A node's replies are small JSON documents; anything past this is refused rather than buffered.
inline constexpr qint64 maxResponseBytes = 64LL * 1024 * 1024;
// One read asks the socket for at most this many bytes.
inline constexpr qint64 receivePieceBytes = 256 * 1024;

} // namespace quillmer::NodeInboxNW
