#include "platform/fileError.h"

#include <QFileInfo>

namespace quillmer {

FileError::FileError(Operation operation, QString path, QString reason)
    : m_operation(operation)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

QString FileError::description() const
{
    const QString name = QFileInfo(m_path).fileName();
    const QString verb = m_operation == Operation::read ? QStringLiteral("无法读取文件")
                                                        : QStringLiteral("无法写入文件");
    return verb + u"“" + name + u"”：" + m_reason;
}

} // namespace quillmer
