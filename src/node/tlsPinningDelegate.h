#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

namespace quillmer {

// The certificate pin of one node client: the SHA-256 fingerprint of the node's leaf
// certificate (its DER bytes), as 64 lower-case hex characters. Held in memory only, guarded by
// its own lock; shared by every request of the client, whatever endpoint it goes to.
//
// acceptsServerChain() is the rule for connections made by a general-purpose carrier (the event
// stream, HTTP/3 and its fall-back over TCP): with a pin, only the pinned leaf passes, and only
// over TLS; without one, any certificate passes and nothing is learned. (The one-shot HTTP/1.1
// client learns a pin on first use instead.) A pin is set or replaced only from what came over
// TLS: the leaf the HTTP/1.1 client saw, or a capabilities answer that came over TLS.
class TLSPinningDelegate {
public:
    std::optional<QString> pinnedFingerprintHex() const;
    // Setting, replacing or dropping the pin forgets a refusal recorded under the old one.
    void setPinnedFingerprintHex(std::optional<QString> pin);

    // The client's carriers record every server the pin refused; a client whose pin refused a
    // server may follow any failed capabilities read with the re-pin read. (What the session
    // learns from a refusal is noted beside it, in the client's PinRefusals.)
    void recordRefusal();
    bool refusedSincePinned() const;

    // The server's certificate chain as DER bytes, leaf first.
    bool acceptsServerChain(const QList<QByteArray>& derChain) const;
    // The same rule for a leaf fingerprint already computed (absent: no certificate seen).
    bool acceptsFingerprint(const std::optional<QString>& leafFingerprint) const;
    // Trust on first use: stores `fingerprint` lower-cased unless a pin is already set.
    void pinIfUnset(const QString& fingerprint);

    // The rule above for one request of a general-purpose carrier that runs on the node layer's
    // own HTTP/1.1 client, with the pin read once. While a pin is set, a request to a URL other
    // than "https" is refused at once (it would go out in clear, and no certificate can be
    // checked there); otherwise the result is the client's certificate callback, which refuses a
    // leaf other than the pinned one after the handshake and before any request byte. Refusals
    // throw NodeTransportError(refusedByPin).
    std::function<void(const QString&)> guardRequest(const QUrl& url) const;

    static std::optional<QString> leafFingerprint(const QList<QByteArray>& derChain);
    static QString sha256Hex(const QByteArray& der);

private:
    mutable std::mutex m_lock;
    std::optional<QString> m_pinnedFingerprintHex;
    bool m_refused = false;
};

} // namespace quillmer
