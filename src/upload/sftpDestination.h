#pragma once

#include <QString>

#include <optional>

namespace quillmer {

struct ParsedSftpDestination;

// Where rsync writes a file over ssh: the node's ssh account and the path it named for the upload.
// Every part comes from the node and ends up on rsync's command line and in the remote shell, so
// it is accepted only when it cannot act as an option or be split or expanded by a shell.
struct SftpDestination {
    QString user;
    QString host;
    int port = 22;
    QString remotePath;

    // rsync's "user@host:path" (an IPv6 host in brackets).
    QString rsyncTarget() const;

    bool operator==(const SftpDestination&) const = default;

    // Builds the destination from the node's sftp endpoint URL (host, optional user and port;
    // user "vezerore" and port 22 when absent) and the remote path of its upload session.
    static ParsedSftpDestination fromNode(const QString& endpoint, const QString& remotePath);
};

struct ParsedSftpDestination {
    std::optional<SftpDestination> destination;
    // Why a value the node sent was refused as unsafe; empty when the destination is usable, or
    // unusable for an ordinary reason (no host, no path).
    QString rejection;
};

} // namespace quillmer
