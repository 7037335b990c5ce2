/*
 * Prepares stored state and real files for task panels, then starts a model over them. The
 * constructor stores the folder, taskWithFiles() builds tasks that point at files on disk without
 * storing them, and start() stores the tasks it is given. The model is made last, when folder,
 * sign-in state and tasks are already in the store.
 */
#include "panelFixture.h"

#include "support/sampleImages.h"

#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace quillmer::test {

PanelFixture::PanelFixture()
{
    folder = app.storeFolder(QStringLiteral("节目"));
}

AppModel& PanelFixture::start(QList<SyncTask> tasks, bool signedIn)
{
    // The list is a copy, so the caller's tasks keep their null folder id.
    for (SyncTask& t : tasks) {
        if (t.folderId.isNull())
            t.folderId = folder.id;
    }
    if (signedIn)
        app.storeSignedInState();
    app.storeTasks(tasks);
    return app.makeModel();
}

QString PanelFixture::writeImage(const QString& relativePath, const QColor& a, const QColor& b, QSize size)
{
    const QImage image = test::gradientImage(a, b, size);
    const QString path = app.dir.filePath(relativePath);
    image.save(path);
    return path;
}

SyncTask PanelFixture::taskWithFiles(const QString& name, SyncTaskStatus status, bool cover)
{
    SyncTask t = makeTask(name, status, 1000, 0, 0, folder.id);
    t.localPath = app.writeFile(QStringLiteral("节目/") + name, 1000);
    if (cover) {
        // Only the last suffix is swapped: "a.b.mp4" gets the cover "a.b.jpg".
        const QString path = writeImage(QStringLiteral("节目/") + QFileInfo(name).completeBaseName()
                                            + QStringLiteral(".jpg"),
                                        QColor("#f6a"), QColor("#36c"));
        t.coverLocalPath = path;
        t.coverFileName = QFileInfo(path).fileName();
        // Read from the written file, since the encoded size is not known beforehand.
        t.coverSizeBytes = QFileInfo(path).size();
        t.coverStatus = CoverAssetStatus::pending;
    }
    return t;
}

} // namespace quillmer::test
