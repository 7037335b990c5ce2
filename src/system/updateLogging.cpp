/*
 * Defines the logging category that the header declares for the self-update.
 */
#include "system/updateLogging.h"

namespace quillmer {

Q_LOGGING_CATEGORY(lcUpdate, "com.vantoq.quillmer.update")

} // namespace quillmer
