/*
 * Ties each kind filter to a raw string and a chip text through one table, which the lookups read
 * by index or by scanning. Matching goes through the raw strings because a filter and an entry's
 * kind are different types.
 */
#include "ui/files/localFileKindFilter.h"

namespace quillmer {
namespace {

struct FilterName {
    LocalFileKindFilter filter;
    const char* raw;
    const char* label;
};

// Rows must keep the enum's declaration order, because rawValue and label index by int(filter):
// folder is 3 and reads the fourth row.
constexpr FilterName kNames[] = {
    {LocalFileKindFilter::all, "all", "全部"},     {LocalFileKindFilter::video, "video", "视频"},
    {LocalFileKindFilter::image, "image", "图片"}, {LocalFileKindFilter::folder, "folder", "文件夹"},
    {LocalFileKindFilter::other, "other", "其他"},
};

} // namespace

QString rawValue(LocalFileKindFilter filter)
{
    return QString::fromLatin1(kNames[int(filter)].raw);
}

std::optional<LocalFileKindFilter> localFileKindFilterFromRaw(QStringView raw)
{
    // The comparison is case-sensitive, so "Video" falls through to nullopt.
    for (const FilterName& n : kNames) {
        if (raw == QLatin1String(n.raw))
            return n.filter;
    }
    return std::nullopt;
}

const QList<LocalFileKindFilter>& allLocalFileKindFilters()
{
    static const QList<LocalFileKindFilter> all = [] {
        QList<LocalFileKindFilter> list;
        for (const FilterName& n : kNames)
            list.append(n.filter);
        return list;
    }();
    return all;
}

QString label(LocalFileKindFilter filter)
{
    return QString::fromUtf8(kNames[int(filter)].label);
}

bool matches(LocalFileKindFilter filter, const LocalFileEntry& entry)
{
    return filter == LocalFileKindFilter::all || rawValue(filter) == rawValue(entry.kind);
}

} // namespace quillmer
