#pragma once

#include <QString>

#include <optional>

namespace quillmer::NodeInboxNW {

// What one request knows about the server's certificate: the pin it must match (lower-case hex,
// absent for none) and the fingerprint the handshake saw last.
struct PinBox {
    std::optional<QString> expected;
    std::optional<QString> observed;
};

} // namespace quillmer::NodeInboxNW
