/*
 * Builds its message from the path and the system's text for the error number saved at
 * construction, not the current errno.
 */
#include "upload/fileReadError.h"

#include <cstring>

namespace quillmer {

FileReadError::FileReadError(QString path, int errorNumber)
    : m_path(std::move(path))
    , m_errno(errorNumber)
{
}

QString FileReadError::description() const
{
    return QStringLiteral("读取文件失败：") + m_path + QStringLiteral("（")
        + QString::fromLocal8Bit(std::strerror(m_errno)) + QStringLiteral("）");
}

} // namespace quillmer
