#pragma once

#include <QLoggingCategory>

// Categories of the client's own log messages; enable or silence them with QT_LOGGING_RULES.
namespace quillmer {

// The durable preference files ("com.vantoq.quillmer.DurablePrefs").
Q_DECLARE_LOGGING_CATEGORY(lcDurablePrefs)
// The settings file behind Defaults ("com.vantoq.quillmer.Defaults").
Q_DECLARE_LOGGING_CATEGORY(lcDefaults)
// The model's stored lists and records in the defaults ("com.vantoq.quillmer.LocalStore").
Q_DECLARE_LOGGING_CATEGORY(lcLocalStore)

} // namespace quillmer
