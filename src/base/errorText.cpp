/*
 * Rethrows a stored exception to sort it by type, for display text or to tell a cancel from a
 * failure.
 */
#include "base/errorText.h"

#include "base/cancelToken.h"
#include "base/error.h"

namespace quillmer {

QString errorText(std::exception_ptr error)
{
    try {
        // Error derives from std::exception, so its handler has to come first.
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

bool isCancel(std::exception_ptr error)
{
    // Rethrowing needs a non-null pointer.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace quillmer
