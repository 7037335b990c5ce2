#pragma once

#include <QString>

#include <exception>

namespace quillmer {

// The user-facing text of a caught failure: an Error's description, else what() of a standard
// exception, else "未知错误".
QString errorText(std::exception_ptr error);
// Whether a caught failure is a caller's cancel (Cancelled), never a network failure.
bool isCancel(std::exception_ptr error);

} // namespace quillmer
