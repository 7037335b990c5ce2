#pragma once

#include <QString>

namespace quillmer {

// A file name as privacy mode shows it: eight bullets (U+2022), then "." and the extension when
// the name has one ("episode01.mp4" → "••••••••.mp4", "README" → "••••••••"). A leading dot
// starts a hidden name, not an extension, and a trailing dot has none after it.
QString maskedFileName(const QString& fileName);
// A path as privacy mode shows it: every component masked, the last one keeping its extension
// ("/a/b/clip.mp4" → "/••••••••/••••••••/••••••••.mp4"), since a directory's name is the user's as
// much as a file's. A leading "/" or "~" stays, so the text still reads as a path; a trailing slash
// is dropped.
QString maskedFilePath(const QString& path);
// A folder's name as privacy mode shows it: the bullets alone, whatever dots it holds ("Dr. Who"
// is a name, not "Dr" with the extension " Who").
QString maskedFolderName(const QString& name);
// A folder's path as privacy mode shows it: like maskedFilePath, the last component masked whole.
QString maskedFolderPath(const QString& path);

} // namespace quillmer
