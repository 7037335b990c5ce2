/*
 * Turns transport names into the text shown to people, using fixed titles for known names and
 * upper case for others, and shows quic as http2 when requests run over TCP.
 */
#include "upload/protocolTitle.h"

namespace quillmer {

QString protocolTitle(const QString& transportName)
{
    const QString name = transportName.toLower();
    if (name == u"quic")
        return QStringLiteral("节点直连 · QUIC/UDP（QLUP/1）");
    if (name == u"http2" || name == u"http/2")
        return QStringLiteral("节点直连 · HTTP/2（QLUP/1）");
    if (name == u"sftp")
        return QStringLiteral("节点直连 · SFTP（QLUP/1）");
    if (name == u"api")
        return QStringLiteral("历史·API中转（已禁用）");
    if (name == u"direct")
        return QStringLiteral("节点直连");
    return transportName.toUpper();
}

QString shownTransportName(const QString& transportName, bool overTcp)
{
    // The comparison is case-sensitive, unlike in protocolTitle, so "QUIC" comes back unchanged.
    return overTcp && transportName == u"quic" ? QStringLiteral("http2") : transportName;
}

} // namespace quillmer
