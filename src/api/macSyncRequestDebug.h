#pragma once

#include <QString>

namespace quillmer {

// The diagnostic record of one control-plane request, handed to the client's debug hook
// before the request is sent: what it is, its parameters and a curl line replaying it, with
// secrets masked.
struct MacSyncRequestDebug {
    QString name;
    QString params;
    QString curl;
    bool operator==(const MacSyncRequestDebug&) const = default;
};

} // namespace quillmer
