/*
 * Looks up headers, query items and the bearer token in a received request, returning nullopt for
 * what is absent, so a present but empty value can be told apart.
 */
#include "peer/peerRequest.h"

#include <QUrlQuery>

namespace quillmer::peer {

std::optional<QByteArray> PeerRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> PeerRequest::queryItem(const QString& name) const
{
    const QUrlQuery items(QString::fromUtf8(query));
    if (!items.hasQueryItem(name))
        return std::nullopt;
    return items.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<QByteArray> PeerRequest::bearerToken() const
{
    const auto value = header("Authorization");
    if (!value || !value->startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ": "Bearer abc" gives "abc".
    return value->mid(7);
}

} // namespace quillmer::peer
