#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

class Clock;
struct SyncProfile;
struct UploadTicketResponse;

// One endpoint named by an upload ticket.
struct NamedEndpoint {
    QString name;
    QString role;
    QString url;

    bool operator==(const NamedEndpoint&) const = default;
};

// The upload ticket the engine holds (in memory only), with what it was requested for.
struct TicketInfo {
    QString ticket; // never empty
    std::optional<QString> nodeId;
    std::optional<qint64> requestedNodePk;
    std::optional<QString> requestedIncomingRelPath;
    std::optional<QString> requestedCategory; // trimmed
    std::optional<QString> controlURL; // trimmed of white space and "/"
    std::optional<QString> capabilitiesURL; // as received
    QList<NamedEndpoint> endpoints;
    std::optional<QDateTime> expiresAt;
    QDateTime fetchedAt;

    bool operator==(const TicketInfo&) const = default;

    // Usable while its expiry lies more than 60 s ahead; without an expiry, for less than an hour
    // after it was fetched.
    bool isUsable(const Clock& clock) const;
    // Whether it was requested for this profile's target (node, incoming path, category).
    bool fits(const SyncProfile& profile) const;

    // The ticket from a response to a request for `profile`'s target; throws DirectUnavailable
    // "upload-ticket 响应不完整" when the response carries no ticket.
    static TicketInfo fromResponse(const UploadTicketResponse& response, const SyncProfile& profile,
                                   const Clock& clock);
    // The target's category as requested: trimmed, absent when absent.
    static std::optional<QString> requestedCategoryOf(const SyncProfile& profile);
    // An internet date and time without fractional seconds; anything else is absent.
    static std::optional<QDateTime> parseExpiry(const std::optional<QString>& text);
};

} // namespace quillmer
