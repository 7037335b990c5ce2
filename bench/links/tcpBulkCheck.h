#pragma once

#include <QString>

#include <chrono>

namespace quillmer::bench {

// Several TCP streams at once from the calling thread's namespace to sinks made in `nodeNs` on
// `nodeAddress`, for `duration`; returns the received goodput in Mbit/s over the time after
// `warmUp` (slow start left out). Threads started here inherit the caller's namespace.
double tcpBulkMbit(const QString& nodeNs, const QString& nodeAddress, int streams, std::chrono::milliseconds warmUp,
                   std::chrono::milliseconds duration);

} // namespace quillmer::bench
