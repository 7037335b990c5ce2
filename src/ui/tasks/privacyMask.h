#pragma once

#include <QString>

namespace quillmer {

// How the task views hide a file name while privacy mode is on: eight bullets, then "." and the
// name's extension when it has one.
QString maskedFileName(const QString& name);

} // namespace quillmer
