#include "ui/files/localFileSort.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace quillmer {
namespace {

struct SortName {
    LocalFileSort sort;
    const char* raw;
    const char* label;
};

constexpr SortName kNames[] = {
    {LocalFileSort::nameAsc, "nameAsc", "名称 A→Z"},
    {LocalFileSort::nameDesc, "nameDesc", "名称 Z→A"},
    {LocalFileSort::sizeDesc, "sizeDesc", "体积大→小"},
    {LocalFileSort::modifiedDesc, "modifiedDesc", "最近修改"},
    {LocalFileSort::kind, "kind", "类型"},
};

// The user's locale with letter case ignored and no numeric order. Under the "C" locale Qt's
// collator compares code units and ignores the case setting, so an English one stands in.
// One per thread: collators are not shared between threads.
const QCollator& nameCollator()
{
    thread_local const QCollator collator = [] {
        const QLocale system = QLocale::system();
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

int kindRank(LocalFileEntry::Kind kind)
{
    return int(kind);
}

// Newer first; an absent date counts as the distant past, so it is newer than nothing.
bool newer(const LocalFileEntry& a, const LocalFileEntry& b)
{
    const bool hasA = a.modifiedAt && a.modifiedAt->isValid();
    const bool hasB = b.modifiedAt && b.modifiedAt->isValid();
    if (!hasA)
        return false;
    if (!hasB)
        return true;
    return *a.modifiedAt > *b.modifiedAt;
}

} // namespace

QString rawValue(LocalFileSort sort)
{
    return QString::fromLatin1(kNames[int(sort)].raw);
}

std::optional<LocalFileSort> localFileSortFromRaw(QStringView raw)
{
    for (const SortName& n : kNames) {
        if (raw == QLatin1String(n.raw))
            return n.sort;
    }
    return std::nullopt;
}

const QList<LocalFileSort>& allLocalFileSorts()
{
    static const QList<LocalFileSort> all = [] {
        QList<LocalFileSort> list;
        for (const SortName& n : kNames)
            list.append(n.sort);
        return list;
    }();
    return all;
}

QString label(LocalFileSort sort)
{
    return QString::fromUtf8(kNames[int(sort)].label);
}

QList<LocalFileEntry> sorted(const QList<LocalFileEntry>& entries, LocalFileSort sort)
{
    const QCollator& collator = nameCollator();
    QList<LocalFileEntry> out = entries;
    std::stable_sort(out.begin(), out.end(), [&](const LocalFileEntry& a, const LocalFileEntry& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        switch (sort) {
        case LocalFileSort::nameAsc:
            return collator.compare(a.name, b.name) < 0;
        case LocalFileSort::nameDesc:
            return collator.compare(a.name, b.name) > 0;
        case LocalFileSort::sizeDesc:
            return a.sizeBytes > b.sizeBytes;
        case LocalFileSort::modifiedDesc:
            return newer(a, b);
        case LocalFileSort::kind:
            if (a.kind != b.kind)
                return kindRank(a.kind) < kindRank(b.kind);
            return collator.compare(a.name, b.name) < 0;
        }
        return false;
    });
    return out;
}

} // namespace quillmer
