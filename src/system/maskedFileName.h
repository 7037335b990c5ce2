#pragma once

#include <QString>

namespace quillmer {

// A file name as privacy mode shows it: eight bullets (U+2022), then "." and the extension when
// the name has one ("episode01.mp4" → "••••••••.mp4", "README" → "••••••••"). A leading dot
// starts a hidden name, not an extension, and a trailing dot has none after it.
QString maskedFileName(const QString& fileName);
// A path as privacy mode shows it: the directories kept, the last component masked
// ("/a/b/clip.mp4" → "/a/b/••••••••.mp4"); a trailing slash masks the last directory's name and is
// dropped.
QString maskedFilePath(const QString& path);

} // namespace quillmer
