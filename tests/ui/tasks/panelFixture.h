#pragma once

#include "app/appFixture.h"
#include "taskFactory.h"
#include "ui/kit/mediaThumbnailLoader.h"

namespace quillmer::test {

// A model over stored tasks of one folder, for the task panels (side panel, detail sheet).
class PanelFixture {
public:
    PanelFixture();

    // Stores the tasks (in the fixture's folder unless they name another) and starts the model;
    // signed in when asked.
    AppModel& start(QList<SyncTask> tasks, bool signedIn = false);
    // A task in the folder with a real video file, and a real cover image beside it when asked.
    SyncTask taskWithFiles(const QString& name, SyncTaskStatus status, bool cover);
    // An image file under the fixture's directory.
    QString writeImage(const QString& relativePath, const QColor& a, const QColor& b, QSize size = QSize(640, 360));

    AppFixture app;
    SyncFolder folder;
    MediaThumbnailLoader loader;
};

} // namespace quillmer::test
