/*
 * Keeps the refused HTTPS bases as ports grouped by host, behind one mutex. Each method parses its
 * URL before locking, so the lock covers only the table access.
 */
#include "node/pinRefusals.h"

#include <QUrl>

#include <optional>
#include <utility>

namespace quillmer {

namespace {

// Host and port of an "https" base (443 when it names none); none for any other.
std::optional<std::pair<QString, int>> originOf(const QString& base)
{
    const QUrl url(base.trimmed());
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    return std::pair{url.host(), url.port(443)};
}

} // namespace

void PinRefusals::record(const QString& base)
{
    if (const auto origin = originOf(base)) {
        std::lock_guard lock(m_lock);
        m_refused[origin->first].insert(origin->second);
    }
}

void PinRefusals::lift(const QString& base)
{
    const auto origin = originOf(base);
    if (!origin)
        return;
    std::lock_guard lock(m_lock);
    const auto found = m_refused.find(origin->first);
    if (found == m_refused.end())
        return;
    found->remove(origin->second);
    // A host must not keep an empty port set, because refusesHostOf() only checks that the host is
    // present and would go on reporting it as refused.
    if (found->isEmpty())
        m_refused.erase(found);
}

bool PinRefusals::isRefused(const QString& base) const
{
    const auto origin = originOf(base);
    if (!origin)
        return false;
    std::lock_guard lock(m_lock);
    return m_refused.value(origin->first).contains(origin->second);
}

bool PinRefusals::refusesHostOf(const QString& url) const
{
    const QString host = QUrl(url.trimmed()).host();
    std::lock_guard lock(m_lock);
    return !host.isEmpty() && m_refused.contains(host);
}

} // namespace quillmer
