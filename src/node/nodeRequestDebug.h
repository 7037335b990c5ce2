#pragma once

#include <QString>

namespace quillmer {

// The diagnostic record of one node request: what it is, its parameters as key=value pairs and
// a curl line replaying it, with secrets masked. The upload engine logs it as stage "http",
// code "http_call".
struct NodeRequestDebug {
    QString name;
    QString params;
    QString curl;

    bool operator==(const NodeRequestDebug&) const = default;
};

} // namespace quillmer
