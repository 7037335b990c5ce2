/*
 * Sorts a copy of the target list and keeps the first entry for each combination of node key,
 * incoming path and trimmed category. Sorting has to come first, because the order decides which
 * duplicate survives.
 */
#include "model/syncTargetListUtil.h"

#include "base/text.h"

#include <QSet>

#include <algorithm>

namespace quillmer::SyncTargetListUtil {

namespace {

bool isDefault(const SyncTargetInfo& t)
{
    return t.is_default.value_or(false);
}

QString trimmedCategory(const SyncTargetInfo& t)
{
    return text::trimmed(t.category.value_or(QString()));
}

// A strict weak ordering, as std::stable_sort requires: each member decides only when the earlier
// ones are equal, and two equal targets give false both ways.
bool before(const SyncTargetInfo& a, const SyncTargetInfo& b)
{
    if (isDefault(a) != isDefault(b))
        return isDefault(a);
    if (a.collector_node_pk != b.collector_node_pk)
        return a.collector_node_pk < b.collector_node_pk;
    const QString pathA = a.incoming_rel_path.value_or(QString());
    const QString pathB = b.incoming_rel_path.value_or(QString());
    if (pathA != pathB)
        return pathA < pathB;
    return trimmedCategory(a) < trimmedCategory(b);
}

} // namespace

QList<SyncTargetInfo> uniqueAuthorizedTargets(const QList<SyncTargetInfo>& targets)
{
    QList<SyncTargetInfo> sorted = targets;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    QList<SyncTargetInfo> unique;
    QSet<QString> seen;
    for (const SyncTargetInfo& t : sorted) {
        // The separators keep the numbers and paths apart: node 1 with path "2" gives "1|2|", node
        // 12 without a path "12||".
        const QString key = QString::number(t.collector_node_pk) + u'|' + t.incoming_rel_path.value_or(QString()) + u'|'
            + trimmedCategory(t);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(t);
    }
    return unique;
}

} // namespace quillmer::SyncTargetListUtil
