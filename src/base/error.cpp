/*
 * Caches the UTF-8 text inside the exception, so the pointer returned stays valid after the call.
 */
#include "base/error.h"

namespace quillmer {

const char* Error::what() const noexcept
{
    try {
        m_what = description().toUtf8();
    } catch (...) {
        return "quillmer::Error";
    }
    return m_what.constData();
}

} // namespace quillmer
