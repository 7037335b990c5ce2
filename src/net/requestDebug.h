#pragma once

#include "base/writtenName.h"

#include <QString>

#include <functional>

namespace quillmer {

// The diagnostic record of one request, handed to a client's debug hook: what the request is,
// its parameters as key=value pairs and a curl line replaying it, with secrets masked. The
// control-plane client and the node client both give it (as `MacSyncRequestDebug` and
// `NodeRequestDebug`); the upload engine logs it as stage "http", code "http_call".
struct RequestDebug {
    QString name;
    QString params;
    QString curl;
    // The values of the user's names the request carries (its body fields and headers), as
    // the client wrote them into it.
    QList<WrittenName> names = {};

    bool operator==(const RequestDebug&) const = default;
};

// A client's debug hook: called synchronously on the sending thread, so it must be safe to call
// from any thread.
using RequestDebugHook = std::function<void(const RequestDebug&)>;

} // namespace quillmer
