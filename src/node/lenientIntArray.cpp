/*
 * Reads a JSON array of integers, keeping the integral values and passing over other scalars.
 */
#include "node/lenientIntArray.h"

#include "base/json.h"

namespace quillmer {

std::optional<LenientIntArray> LenientIntArray::optMember(const json::Reader& r, QStringView key)
{
    const auto array = r.optJsonArray(key);
    if (!array)
        return std::nullopt;
    LenientIntArray out;
    out.values.reserve(array->size());
    for (const QJsonValue& element : *array) {
        if (const auto i = json::integralValue(element)) {
            out.values.append(*i);
            continue;
        }
        // For example, [3, "4", 5.5, 3] gives 3, 3; a null or nested element reaches fail() below.
        if (element.isString() || element.isDouble() || element.isBool())
            continue;
        r.fail(key, QStringLiteral("无法解析的数组元素"));
    }
    return out;
}

} // namespace quillmer
