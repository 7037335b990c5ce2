/*
 * Gives a test its own directory and fills it with files, throwing std::runtime_error when the
 * directory or a file cannot be made, so the test stops there instead of running on missing input.
 */
#include "support/tempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace quillmer::test {

TempDir::TempDir()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary directory");
}

QString TempDir::write(const QString& relativePath, const QByteArray& bytes) const
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
    return path;
}

} // namespace quillmer::test
