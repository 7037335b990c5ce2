#pragma once

#include <QString>

#include <optional>

namespace quillmer {

namespace json {
class Reader;
}

// How one upload session's data is to be sent.
struct SessionTransportInfo {
    std::optional<QString> name;
    std::optional<QString> endpoint;
    std::optional<QString> chunk_path; // template for chunk PUTs; "{index}" stands for the chunk index
    std::optional<QString> remote_path; // target file of the "sftp" transport

    bool operator==(const SessionTransportInfo&) const = default;

    static SessionTransportInfo decode(const json::Reader& r);
};

} // namespace quillmer
