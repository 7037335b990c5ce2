#include "base/naturalOrder.h"

#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmer {

namespace {

QLocale collationLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

} // namespace

NaturalOrder::NaturalOrder()
    : m_collator(collationLocale())
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

void NaturalOrder::sort(QStringList& list) const
{
    // Sort keys once per string: comparing keys is a byte comparison, far cheaper than a
    // collation per comparison on long lists of paths.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.emplace_back(m_collator.sortKey(list[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(list.size());
    for (const auto& entry : keyed)
        sorted.append(list[entry.second]);
    list = sorted;
}

} // namespace quillmer
