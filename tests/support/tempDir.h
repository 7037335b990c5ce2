#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quillmer::test {

// A private directory for one test, removed when the test ends.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes to a file below the directory, creating folders on the way.
    QString write(const QString& relativePath, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};

} // namespace quillmer::test
