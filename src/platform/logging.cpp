/*
 * Defines the logging categories that the header declares, giving each its runtime filter name.
 */
#include "platform/logging.h"

namespace quillmer {

Q_LOGGING_CATEGORY(lcDurablePrefs, "com.vantoq.quillmer.DurablePrefs")
Q_LOGGING_CATEGORY(lcDefaults, "com.vantoq.quillmer.Defaults")
Q_LOGGING_CATEGORY(lcLocalStore, "com.vantoq.quillmer.LocalStore")

} // namespace quillmer
