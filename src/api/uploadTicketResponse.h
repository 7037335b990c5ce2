#pragma once

#include "api/ticketEndpoint.h"
#include "base/json.h"

#include <QList>

#include <optional>

namespace quillmer {

// The answer to an upload-ticket request. No member is required. The endpoint list is read
// leniently: a list of address strings or a list of {name, role, url} objects; any other form
// leaves it absent without failing the answer.
struct UploadTicketResponse {
    std::optional<bool> ok;
    std::optional<QString> ticket;
    std::optional<QString> node_id;
    std::optional<QString> control_url;
    std::optional<QList<TicketEndpoint>> endpoints;
    std::optional<QString> expires_at; // the server's text, unparsed
    std::optional<QString> message;
    std::optional<QString> capabilities_url;

    static UploadTicketResponse decode(const json::Reader& r);
    bool operator==(const UploadTicketResponse&) const = default;
};

} // namespace quillmer
