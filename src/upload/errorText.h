#pragma once

#include <QString>

#include <exception>

namespace quillmer {

// The user-facing text of a caught failure: an Error's description, else what() of a standard
// exception, else "未知错误".
QString errorText(std::exception_ptr error);

} // namespace quillmer
