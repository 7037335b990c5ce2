/*
 * Converts a status to its stored text and back by searching one table in either direction, so
 * both conversions use the same spelling.
 */
#include "model/coverAssetStatus.h"

#include <array>
#include <utility>

namespace quillmer {

namespace {

// Changing a text here makes values stored under the old one read as none.
constexpr std::array<std::pair<CoverAssetStatus, QStringView>, 6> kRawValues{{
    {CoverAssetStatus::none, u"none"},
    {CoverAssetStatus::pending, u"pending"},
    {CoverAssetStatus::uploading, u"uploading"},
    {CoverAssetStatus::success, u"success"},
    {CoverAssetStatus::failed, u"failed"},
    {CoverAssetStatus::skipped, u"skipped"},
}};

} // namespace

QString rawValue(CoverAssetStatus status)
{
    for (const auto& [value, raw] : kRawValues) {
        if (value == status)
            return raw.toString();
    }
    // Reached only by a value without a row in the table.
    return {};
}

std::optional<CoverAssetStatus> coverAssetStatusFromRaw(QStringView raw)
{
    for (const auto& [value, text] : kRawValues) {
        if (text == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace quillmer
