#pragma once

#include "platform/storageRoots.h"
#include "support/tempDir.h"

#include <QFile>

namespace quillmer::test {

// Storage roots inside a private temporary folder.
struct TempRoots {
    TempDir dir;
    StorageRoots roots{dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config"))};
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace quillmer::test
