#pragma once

#include <QString>

namespace quillmer {

// One endpoint of a storage node from an upload ticket, normalised: the transport name and the
// role in lower case, the address trimmed and never empty. A bare address has an empty name
// and the role "control+transport".
struct TicketEndpoint {
    QString name;
    QString role;
    QString url;
    bool operator==(const TicketEndpoint&) const = default;
};

} // namespace quillmer
