#pragma once

#include "model/localFileEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmer {

// The browser's kind chips: everything, or one kind of entry.
enum class LocalFileKindFilter { all, video, image, folder, other };

// "all", "video", "image", "folder", "other".
QString rawValue(LocalFileKindFilter filter);
std::optional<LocalFileKindFilter> localFileKindFilterFromRaw(QStringView raw);
const QList<LocalFileKindFilter>& allLocalFileKindFilters();
// The chip's text: "全部", "视频", "图片", "文件夹", "其他".
QString label(LocalFileKindFilter filter);
// `all` matches everything, every other filter the entries of its own kind.
bool matches(LocalFileKindFilter filter, const LocalFileEntry& entry);

} // namespace quillmer
