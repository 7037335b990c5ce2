/*
 * Renders a probe's outcome as text: a fixed head, optional lines for the pin and the error, a
 * separator, then each item with its detail indented below.
 */
#include "model/linkProbeReport.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillmer {

namespace {

const QString kAbsent = u"—"_s;

QString orAbsent(const std::optional<QString>& value)
{
    return value.value_or(kAbsent);
}

// A latency of 0 shows as "0ms"; only an absent one shows the dash.
QString itemLine(const LinkProbeItem& item)
{
    QString line = (item.ok ? u"[OK] "_s : u"[FAIL] "_s) + item.title() + u' ' + item.endpoint + u' '
        + (item.latencyMs ? QString::number(*item.latencyMs) + u"ms" : kAbsent);
    if (item.selected)
        line += u" [SELECTED]";
    return line;
}

} // namespace

QString LinkProbeReport::plainTextReport() const
{
    QStringList lines;
    lines << u"quillmer 上传链路报告"_s;
    // The conversion to UTC makes the literal "+0000" true.
    lines << u"time="_s + probedAt.toUTC().toString(u"yyyy-MM-dd HH:mm:ss") + u" +0000";
    // Both values go into one arg call, so a "%1" inside the node's id is not replaced.
    lines << u"ok=%1 node=%2"_s.arg(ok ? u"true"_s : u"false"_s, orAbsent(nodeId));
    lines << u"selected="_s + orAbsent(selectedTransport) + u" @ " + orAbsent(selectedEndpoint);
    if (tlsFingerprintPrefix)
        lines << u"tls_pin="_s + *tlsFingerprintPrefix + u'…';
    lines << u"summary="_s + summary;
    if (error)
        lines << u"error="_s + *error;
    lines << u"---"_s;
    for (const LinkProbeItem& item : items) {
        lines << itemLine(item);
        if (item.detail && !item.detail->isEmpty())
            lines << u"  "_s + *item.detail;
    }
    return lines.join(u'\n');
}

} // namespace quillmer
