#pragma once

#include "system/availableUpdate.h"

#include <optional>

namespace quillmer::AppUpdateService {

// The outcome of an update check: an update on offer, the site not reachable (with a message
// for the user), or nothing newer.
struct CheckResult {
    enum class Kind { available, unreachable, upToDate };

    Kind kind = Kind::upToDate;
    std::optional<AvailableUpdate> update; // set for `available`
    QString message; // set for `unreachable`

    static CheckResult available(AvailableUpdate update) { return {Kind::available, std::move(update), {}}; }
    static CheckResult unreachable(QString message) { return {Kind::unreachable, std::nullopt, std::move(message)}; }
    static CheckResult upToDate() { return {}; }
    bool operator==(const CheckResult&) const = default;
};

} // namespace quillmer::AppUpdateService
