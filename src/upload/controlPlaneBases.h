#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

struct NodeCapabilities;
struct SyncProfile;
struct TicketInfo;

// Where a node's inbox may be reached: the control-plane bases derived from the ticket and the
// profile, in the order they are tried, and the capabilities as seen through one of them.
namespace ControlPlaneBases {

// The base of a capabilities URL: the text before the last "/v1/mac-inbox/capabilities" (any
// case), trimmed of "/"; the whole trimmed text when it has none; absent for absent or blank.
std::optional<QString> baseURL(const std::optional<QString>& capabilitiesURL);

// Without duplicates, in this order: the ticket's control URL, its capabilities base, the
// profile's control URL and capabilities base, the ticket endpoints with a control role (or no
// role and a name other than "quic"; "http2" ones first), the profile's node endpoints; then
// for every HTTPS base so far the plain-HTTP base on the same host at port + 1.
QList<QString> resolve(const TicketInfo& ticket, const SyncProfile& profile);

// Through a plain "http://" base, the HTTP/2 transports point at that base's host and port (80
// when none); anything else is unchanged. An absent transport list becomes an empty one.
NodeCapabilities adaptCapabilities(const NodeCapabilities& capabilities, const QString& controlBase);

} // namespace ControlPlaneBases

} // namespace quillmer
