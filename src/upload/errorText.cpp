/*
 * Rethrows the stored exception so that the first matching handler picks its text; the pointer
 * must not be null.
 */
#include "upload/errorText.h"

#include "base/error.h"

namespace quillmer {

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace quillmer
