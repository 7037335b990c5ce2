#pragma once

#include "peer/peerServer.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmer::peer {

// The storage node's inbox ("/v1/mac-inbox/...") on a PeerServer, as the client expects it:
// capabilities (with the served certificate's fingerprint and the transports offered), upload
// sessions keyed by content hash (creating one again for content whose session is still open
// resumes it, unless forced), chunk PUTs checked against "X-Chunk-Sha256", the missing-chunk
// bookkeeping, instant upload ("already_present") for a hash already held, completion that
// reassembles the file on disk and checks its whole SHA-256, the server stages reported through
// the snapshot, the session log and the event stream, session deletion, and cover upload.
//
// Files land under `storageDir`: files/<hash> (reassembled), covers/<hash> (cover bytes),
// chunks/<session>/<index> (while a session is open).
//
// The stages: completion checks the whole file and enters "verifying"; every later snapshot
// read moves one stage on ("finalizing" with the next stage name) until the session is
// "complete" with stage "done". The event stream sends the current state and then every later
// step, one event each `eventInterval`, the last one after "event: done".
//
// The routes keep their state alive on their own: the handle may go before the server.
// Faults beyond the ones below are scripted on the server itself (PeerServer::script): 429
// bursts, raw replies (chunked, 1xx, cut mid-body), delays; and PeerServer::setIdentity swaps
// the certificate between calls.
class NodeInboxPeer {
public:
    NodeInboxPeer(PeerServer& server, const QString& storageDir);

    // Starts HTTPS on a free port P and plain HTTP on P + 1 (the client's fallback base), on
    // 127.0.0.1. Returns P.
    static quint16 listenWithPlainBeside(PeerServer& server);

    // When set, every request but the capabilities read must carry "Authorization: Bearer <ticket>".
    void setExpectedTicket(const QString& ticket);
    // The transports announced (default: one "http2" at the server's HTTPS base, priority 1).
    void setTransports(const QJsonArray& transports);
    // Whether the capabilities carry "tls_fingerprint_sha256" (default true).
    void setAnnounceFingerprint(bool announce);
    // The stage names a completed session passes through (default "hash_verified",
    // "transcoding", "publishing").
    void setStages(const QStringList& stages);
    void setEventInterval(std::chrono::milliseconds interval);
    // When set, the event stream sends only keep-alive comments (one every 100 ms, for up to a
    // minute) and never a record, as a node may while it works.
    void setEventStreamSilent(bool silent);
    // Event streams whose connection the node is still serving.
    int openEventStreams() const;
    // The next accepted PUT of chunk `index` (in any session) is answered as stored but
    // dropped, so the node reports the chunk missing again.
    void loseChunkOnce(qint64 index);
    // Sessions of transport "sftp" name a file in this directory as their `remote_path`; on
    // completion the node takes the file found there as the upload.
    void setSftpStaging(const QString& dir);
    // Makes the node hold a file with this content, for instant upload.
    void holdFile(const QByteArray& contents);

    // Where the reassembled file of this content hash is kept (it may not exist).
    QString storedFilePath(const QString& contentHash) const;
    // The bytes and the announced file name of a stored cover.
    std::optional<std::pair<QByteArray, QString>> cover(const QString& contentHash) const;
    // Ids of the sessions currently known.
    QStringList sessionIds() const;

    static QString sha256Hex(const QByteArray& bytes);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quillmer::peer
