#pragma once

#include <QString>

namespace quillmer {

// The name people read for a transport ("quic", "http2", "sftp", ...), in any letter case; an
// unknown name comes back in upper case.
QString protocolTitle(const QString& transportName);

// The name shown for the transport that carries a node's requests: "http2" for a "quic" transport
// whose requests go over HTTPS on TCP (QUIC fails there), else the transport's own name. Tasks and
// the link probe name it alike; the node session keeps the transport's own.
QString shownTransportName(const QString& transportName, bool overTcp);

} // namespace quillmer
