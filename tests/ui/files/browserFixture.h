#pragma once

#include "app/appFixture.h"
#include "ui/files/fileActions.h"
#include "ui/files/fileBrowserState.h"

#include <QByteArray>

#include <memory>

namespace quillmer::test {

// A model over one stored sync folder ("节目") with real files below it, and HOME pointed into
// the fixture's directory for the test's life, so the Trash lies on the fixtures' file system.
// Directories are listed at once on the calling thread while it lives.
class BrowserFixture {
public:
    BrowserFixture();
    ~BrowserFixture();

    // A file below the folder ("a/b.mp4"), folders on the way made.
    QString write(const QString& relativePath, qint64 size = 10);
    QString mkdir(const QString& relativePath);
    QString path(const QString& relativePath) const { return folder.pathDisplay + u'/' + relativePath; }
    // Starts the model over what is stored, and a state over the folder with the root listed.
    FileBrowserState& start(const QList<SyncTask>& tasks = {}, const QList<LocalUploadRecord>& records = {});
    // The actions of the state; `switched` counts the requests for the task pane.
    FileActions& actions();
    // The entry of a path, as listed.
    LocalFileEntry entry(const QString& relativePath) const;
    QList<QString> rowNames() const;

    AppFixture app;
    SyncFolder folder;
    std::unique_ptr<FileBrowserState> state;
    // The state of a pane under test, when the pane owns it (`entry` and `rowNames` read it).
    FileBrowserState* paneState = nullptr;
    std::unique_ptr<FileActions> fileActions;
    int switched = 0;

private:
    QByteArray m_home;
    QByteArray m_data;
};

} // namespace quillmer::test
