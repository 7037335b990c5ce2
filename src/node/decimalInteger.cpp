/*
 * Parses signed decimal text into 64 bits by stripping one sign, accumulating digits below zero
 * and flipping the result at the end.
 */
#include "node/decimalInteger.h"

#include <limits>

namespace quillmer::NodeInboxNW {

std::optional<qint64> decimalInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number: its range holds the most negative value too.
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, which could overflow: after 922337203685477580 a final 8
        // still fits, a 9 does not.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so it is valid only with a minus sign.
    if (value == min)
        return std::nullopt;
    return -value;
}

} // namespace quillmer::NodeInboxNW
