/*
 * Gives each cancelled operation the same fixed text, whatever was stopped.
 */
#include "upload/operationCancelled.h"

namespace quillmer {

QString OperationCancelled::description() const
{
    return QStringLiteral("已取消");
}

} // namespace quillmer
