#include "upload/ticketInfo.h"

#include "api/uploadTicketResponse.h"
#include "base/clock.h"
#include "base/text.h"
#include "model/syncContentCategory.h"
#include "model/syncProfile.h"
#include "upload/directUnavailable.h"

#include <QRegularExpression>

namespace quillmer {

namespace {

constexpr qint64 kExpiryMargin = 60;
constexpr qint64 kLifetimeWithoutExpiry = 3600;

} // namespace

bool TicketInfo::isUsable(const Clock& clock) const
{
    const QDateTime now = clock.now();
    if (expiresAt)
        return now.msecsTo(*expiresAt) > kExpiryMargin * 1000;
    return fetchedAt.msecsTo(now) < kLifetimeWithoutExpiry * 1000;
}

bool TicketInfo::fits(const SyncProfile& profile) const
{
    return requestedNodePk == profile.upload.collector_node_pk && requestedIncomingRelPath
        && *requestedIncomingRelPath == profile.upload.incoming_rel_path
        && SyncContentCategory::categoriesEqual(requestedCategory, requestedCategoryOf(profile));
}

std::optional<QString> TicketInfo::requestedCategoryOf(const SyncProfile& profile)
{
    if (!profile.upload.category)
        return std::nullopt;
    return text::trimmed(*profile.upload.category);
}

std::optional<QDateTime> TicketInfo::parseExpiry(const std::optional<QString>& text)
{
    static const QRegularExpression internetTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!text || !internetTime.match(*text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

TicketInfo TicketInfo::fromResponse(const UploadTicketResponse& response, const SyncProfile& profile,
                                    const Clock& clock)
{
    if (!response.ticket || response.ticket->isEmpty())
        throw DirectUnavailable(QStringLiteral("upload-ticket 响应不完整"));
    TicketInfo info;
    info.ticket = *response.ticket;
    info.nodeId = response.node_id;
    info.requestedNodePk = profile.upload.collector_node_pk;
    info.requestedIncomingRelPath = profile.upload.incoming_rel_path;
    info.requestedCategory = requestedCategoryOf(profile);
    if (response.control_url) {
        const QString trimmed = text::trimmed(*response.control_url);
        if (!trimmed.isEmpty())
            info.controlURL = text::trimmedSlashes(trimmed);
    }
    info.capabilitiesURL = response.capabilities_url;
    for (const TicketEndpoint& endpoint : response.endpoints.value_or(QList<TicketEndpoint>()))
        info.endpoints.append(NamedEndpoint{endpoint.name, endpoint.role, endpoint.url});
    info.expiresAt = parseExpiry(response.expires_at);
    info.fetchedAt = clock.now();
    return info;
}

} // namespace quillmer
