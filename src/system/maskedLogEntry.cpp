/*
 * Works on a copy, so the entry's other fields pass through unchanged. A names list that is
 * present but empty still rules out the fallback to the task's names.
 */
#include "system/maskedLogEntry.h"

#include "system/maskedText.h"

namespace quillmer {

TaskLogEntry maskedLogEntry(const TaskLogEntry& entry, const QStringList& taskNames)
{
    const auto masked = [&](const QString& text) {
        return entry.names ? maskedWritten(text, *entry.names) : maskedIn(text, taskNames);
    };
    TaskLogEntry shown = entry;
    shown.message = masked(entry.message);
    if (entry.params)
        shown.params = masked(*entry.params);
    if (entry.curl)
        shown.curl = masked(*entry.curl);
    return shown;
}

} // namespace quillmer
