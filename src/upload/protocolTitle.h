#pragma once

#include <QString>

namespace quillmer {

// The name people read for a transport ("quic", "http2", "sftp", ...), in any letter case; an
// unknown name comes back in upper case.
QString protocolTitle(const QString& transportName);

} // namespace quillmer
