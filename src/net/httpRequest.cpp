/*
 * Sets a header by replacing the value in place, which keeps its position and first spelling, or
 * by appending.
 */
#include "net/httpRequest.h"

namespace quillmer {

void HttpRequest::setHeader(const QString& name, const QString& value)
{
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace quillmer
