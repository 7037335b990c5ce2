#pragma once

#include <QLoggingCategory>

namespace quillmer {

// Messages of the self-update ("com.vantoq.quillmer.update").
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace quillmer
