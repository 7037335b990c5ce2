#pragma once

#include "node/nodeInboxAPI.h"

namespace quillmer::test {

// A session asked for over "http2" with one stream, not forced, and the node's chunk size, the
// ticket's category and no meta of its own.
inline NodeInboxAPI::NewSession sessionRequest(const QString& contentHash, qint64 sizeBytes, const QString& fileName)
{
    NodeInboxAPI::NewSession session;
    session.contentHash = contentHash;
    session.sizeBytes = sizeBytes;
    session.fileName = fileName;
    session.transport = QStringLiteral("http2");
    return session;
}

// A chunk sent to the client's base under the node's chunk path, with no hash and no transport
// named.
inline NodeInboxAPI::ChunkUpload chunkRequest(const QString& sessionId, qint64 index, const QByteArray& data)
{
    NodeInboxAPI::ChunkUpload chunk;
    chunk.sessionId = sessionId;
    chunk.index = index;
    chunk.data = data;
    return chunk;
}

} // namespace quillmer::test
