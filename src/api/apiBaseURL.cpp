/*
 * Turns typed text into one canonical address and judges that form, so validity is decided on the
 * same string normalize returns.
 */
#include "api/apiBaseURL.h"

#include "base/text.h"

#include <QUrl>

namespace quillmer::APIBaseURL {
namespace {

// For "///" the first loop reaches the end, the second does not run, and the result is empty.
QString trimSlashes(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == u'/')
        ++begin;
    while (end > begin && s.at(end - 1) == u'/')
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

QString normalize(const QString& text)
{
    QString s = trimSlashes(text::trimmed(text));
    if (s.isEmpty())
        return {};
    if (!s.contains(QStringLiteral("://")))
        s.prepend(QStringLiteral("https://"));
    return trimSlashes(s);
}

bool isValid(const QString& text)
{
    const QString n = normalize(text);
    if (n.isEmpty())
        return false;
    // Strict mode rejects malformed text that QUrl's tolerant default would repair.
    const QUrl url(n, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    return !url.host().isEmpty();
}

} // namespace quillmer::APIBaseURL
