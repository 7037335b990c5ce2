/*
 * Keeps the reason given at construction and returns it unchanged as the description.
 */
#include "upload/directUnavailable.h"

namespace quillmer {

DirectUnavailable::DirectUnavailable(QString reason)
    : m_reason(std::move(reason))
{
}

QString DirectUnavailable::description() const
{
    return m_reason;
}

} // namespace quillmer
