#pragma once

#include "model/syncTask.h"

#include <QDateTime>

namespace quillmer::test {

// A task with the fields the workspace reads; the rest keep their defaults.
inline SyncTask makeTask(const QString& name, SyncTaskStatus status = SyncTaskStatus::waiting, qint64 size = 100,
                         qint64 received = 0, qint64 updatedSecs = 0, QUuid folder = {})
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = folder;
    t.fileName = name;
    t.localPath = QStringLiteral("/media/") + name;
    t.status = status;
    t.sizeBytes = size;
    t.receivedBytes = received;
    t.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + updatedSecs, Qt::UTC);
    return t;
}

} // namespace quillmer::test
