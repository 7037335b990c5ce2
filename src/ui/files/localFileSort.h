#pragma once

#include "model/localFileEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmer {

// The browser's five orders. Directories always come before files; within each group the key
// decides, and entries the key finds equal keep their input order.
enum class LocalFileSort { nameAsc, nameDesc, sizeDesc, modifiedDesc, kind };

// "nameAsc", "nameDesc", "sizeDesc", "modifiedDesc", "kind".
QString rawValue(LocalFileSort sort);
std::optional<LocalFileSort> localFileSortFromRaw(QStringView raw);
const QList<LocalFileSort>& allLocalFileSorts();
// The sort menu's text: "名称 A→Z", "名称 Z→A", "体积大→小", "最近修改", "类型".
QString label(LocalFileSort sort);

// A stably sorted copy. Names compare in the user's locale without regard to letter case and
// without numeric order ("file10" before "file2"); an absent date counts as the distant past.
QList<LocalFileEntry> sorted(const QList<LocalFileEntry>& entries, LocalFileSort sort);

} // namespace quillmer
