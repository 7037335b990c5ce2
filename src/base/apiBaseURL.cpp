#include "base/apiBaseURL.h"

#include "base/text.h"

#include <QUrl>

namespace quillmer::APIBaseURL {

QString normalize(const QString& text)
{
    QString s = text::trimmedSlashes(text::trimmed(text));
    if (s.isEmpty())
        return {};
    if (!s.contains(QStringLiteral("://")))
        s.prepend(QStringLiteral("https://"));
    return text::trimmedSlashes(s);
}

bool isValid(const QString& text)
{
    const QString n = normalize(text);
    // Blank input ends here, before any URL parsing.
    if (n.isEmpty())
        return false;
    const QUrl url(n, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace quillmer::APIBaseURL
