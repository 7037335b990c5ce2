/*
 * Words a failed read or write for the user: a verb chosen by the operation, the quoted file name,
 * then the reason, which notAnswering() takes from one shared text.
 */
#include "platform/fileError.h"

#include <QFileInfo>

namespace quillmer {

FileError::FileError(Operation operation, QString path, QString reason)
    : m_operation(operation)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

FileError FileError::notAnswering(Operation operation, QString path)
{
    return FileError(operation, std::move(path), notAnsweringReason());
}

QString FileError::notAnsweringReason()
{
    return QStringLiteral("所在的磁盘或网络位置暂时没有响应");
}

QString FileError::description() const
{
    // Only the last path component is shown; a path ending in a slash gives an empty name.
    const QString name = QFileInfo(m_path).fileName();
    const QString verb = m_operation == Operation::read ? QStringLiteral("无法读取文件")
                                                        : QStringLiteral("无法写入文件");
    return verb + u"“" + name + u"”：" + m_reason;
}

} // namespace quillmer
