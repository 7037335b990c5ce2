#pragma once

#include <QString>

namespace quillmer {

// A file name as privacy mode shows it: eight bullets (U+2022), then "." and the extension when
// the name has one ("episode01.mp4" → "••••••••.mp4", "README" → "••••••••"). A leading dot
// starts a hidden name, not an extension, and a trailing dot has none after it.
QString maskedFileName(const QString& fileName);

} // namespace quillmer
