/*
 * Builds a row's display title from its kind, matched exactly, and its name.
 */
#include "model/linkProbeItem.h"

using namespace Qt::StringLiterals;

namespace quillmer {

namespace {

// Ignores case, so "http2" and "HTTP/2" both give "HTTP/2"; a name not listed is upper-cased,
// "abc" to "ABC".
QString protocolTitle(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == u"quic")
        return u"QUIC"_s;
    if (lower == u"http2" || lower == u"http/2")
        return u"HTTP/2"_s;
    if (lower == u"sftp")
        return u"SFTP"_s;
    return name.toUpper();
}

} // namespace

QString LinkProbeItem::title() const
{
    if (kind == u"control")
        return u"控制面 · "_s + name;
    if (kind == u"transport")
        return u"传输 · "_s + protocolTitle(name);
    if (kind == u"ticket_endpoint")
        return u"ticket · "_s + name;
    return name;
}

} // namespace quillmer
