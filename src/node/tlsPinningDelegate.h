#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

class QNetworkReply;

namespace quillmer {

// The certificate pin of one node client: the SHA-256 fingerprint of the node's leaf
// certificate (its DER bytes), as 64 lower-case hex characters. Held in memory only, guarded by
// its own lock; shared by every request of the client, whatever endpoint it goes to.
//
// acceptsServerChain() is the rule for connections made by a general-purpose stack (the event
// stream, HTTP/3): with a pin, only the pinned leaf passes; without one, any certificate passes and
// nothing is learned. (The one-shot HTTP/1.1 client learns a pin on first use instead.)
class TLSPinningDelegate {
public:
    std::optional<QString> pinnedFingerprintHex() const;
    void setPinnedFingerprintHex(std::optional<QString> pin);

    // The server's certificate chain as DER bytes, leaf first.
    bool acceptsServerChain(const QList<QByteArray>& derChain) const;
    // The same rule for a leaf fingerprint already computed (absent: no certificate seen).
    bool acceptsFingerprint(const std::optional<QString>& leafFingerprint) const;
    // Trust on first use: stores `fingerprint` lower-cased unless a pin is already set.
    void pinIfUnset(const QString& fingerprint);

    // Applies acceptsServerChain() to a QNetworkReply in place of the normal trust evaluation:
    // during the TLS handshake, before any request byte is written, an accepted chain has its
    // trust errors ignored and a refused one aborts the reply (which then finishes with
    // OperationCanceledError, and refusedByPin() is true for it). Call right after get().
    void watch(QNetworkReply* reply) const;
    static bool refusedByPin(const QNetworkReply* reply);

    static std::optional<QString> leafFingerprint(const QList<QByteArray>& derChain);
    static QString sha256Hex(const QByteArray& der);

private:
    mutable std::mutex m_lock;
    std::optional<QString> m_pinnedFingerprintHex;
};

} // namespace quillmer
