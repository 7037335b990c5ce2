/*
 * Prepares the ground for the file browser tests and restores it afterwards. The constructor keeps
 * the old environment variables, moves HOME into the fixture and installs a lister that answers at
 * once; the destructor undoes this in an order that respects who refers to whom. A test writes its
 * files, then calls start() or points paneState at a pane's state. One of the two is needed before
 * entry() and rowNames(), which prefer the fixture's own state, and actions() needs start().
 */
#include "browserFixture.h"

#include <QDir>
#include <QFile>

namespace quillmer::test {

BrowserFixture::BrowserFixture()
    : m_home(qgetenv("HOME"))
    , m_data(qgetenv("XDG_DATA_HOME"))
{
    folder = app.storeFolder(QStringLiteral("节目"));
    const QString home = app.dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    // Listings arrive at once, so a test reads the browser right after acting on it; the tests of
    // late listings install their own lister.
    FileBrowserState::setLister([](const SyncFolder& folder, const QString& relativePath,
                                   std::function<void(FileBrowserState::DirectoryAnswer)> done) {
        // The answer is delivered before the lister returns, so no event loop has to run.
        done(FileBrowserState::listNow(folder, relativePath));
    });
}

BrowserFixture::~BrowserFixture()
{
    // The actions hold a reference to the state, so they go first.
    fileActions.reset();
    state.reset();
    FileBrowserState::setLister(nullptr);
    qputenv("HOME", m_home);
    // An unset variable and an empty one both read as an empty array; either is restored as unset.
    if (m_data.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_data);
}

QString BrowserFixture::write(const QString& relativePath, qint64 size)
{
    return app.writeFile(QStringLiteral("节目/") + relativePath, size);
}

QString BrowserFixture::mkdir(const QString& relativePath)
{
    const QString p = path(relativePath);
    QDir().mkpath(p);
    return p;
}

FileBrowserState& BrowserFixture::start(const QList<SyncTask>& tasks, const QList<LocalUploadRecord>& records)
{
    AppModel& model = app.makeModel(tasks, records);
    state = std::make_unique<FileBrowserState>(model, folder.id);
    state->reloadRoot();
    return *state;
}

FileActions& BrowserFixture::actions()
{
    if (!fileActions)
        fileActions = std::make_unique<FileActions>(*state, [this] { ++switched; });
    return *fileActions;
}

LocalFileEntry BrowserFixture::entry(const QString& relativePath) const
{
    const FileBrowserState& s = state ? *state : *paneState;
    // A path that is not listed gives a default entry instead of a failure.
    return s.findEntry(path(relativePath)).value_or(LocalFileEntry{});
}

QList<QString> BrowserFixture::rowNames() const
{
    QList<QString> names;
    const FileBrowserState& s = state ? *state : *paneState;
    // Two spaces for each level, so a file one level down reads "  ep1.mp4" and a test can compare
    // the tree's shape as plain text.
    for (const LocalFileTreeRow& row : s.treeRows())
        names.append(QString(row.depth * 2, u' ') + row.entry.name);
    return names;
}

} // namespace quillmer::test
