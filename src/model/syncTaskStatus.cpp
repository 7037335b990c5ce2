/*
 * Translates statuses to and from their stored strings through one table that both directions
 * search, so a pair added there serves both.
 */
#include "model/syncTaskStatus.h"

#include <array>
#include <utility>

namespace quillmer {

namespace {

// The size must equal the number of pairs: a spare slot would be zero-filled as waiting with empty
// text, and an empty string would then read as waiting.
constexpr std::array<std::pair<SyncTaskStatus, QStringView>, 9> kRawValues{{
    {SyncTaskStatus::waiting, u"waiting"},
    {SyncTaskStatus::hashing, u"hashing"},
    {SyncTaskStatus::uploading, u"uploading"},
    {SyncTaskStatus::paused, u"paused"},
    {SyncTaskStatus::skipped, u"skipped"},
    {SyncTaskStatus::success, u"success"},
    {SyncTaskStatus::failed, u"failed"},
    {SyncTaskStatus::verifying, u"verifying"},
    {SyncTaskStatus::finalizing, u"finalizing"},
}};

} // namespace

QString rawValue(SyncTaskStatus status)
{
    for (const auto& [value, raw] : kRawValues) {
        if (value == status)
            return raw.toString();
    }
    return {};
}

std::optional<SyncTaskStatus> syncTaskStatusFromRaw(QStringView raw)
{
    for (const auto& [value, text] : kRawValues) {
        if (text == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace quillmer
