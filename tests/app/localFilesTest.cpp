/*
 * Checks what an app model does to files in a sync folder and how its tasks and upload records
 * keep up: renaming, trashing, creating directories, listing, badges, finding videos and queueing
 * them. The files are real ones under the fixture's directory, while tasks and records are handed
 * to the model when it is made. Operations that finish later are awaited; an empty optional then
 * means success and a text is the message for the user. Two tests hold back the writing of the
 * defaults file, to show that the model's memory changes first and the disk follows.
 */
#include "appFixture.h"

#include "app/uploadLedger.h"
#include "model/localStore.h"
#include "platform/privateFile.h"
#include "support/awaitTask.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <tuple>

#include <sys/stat.h>

namespace quillmer::test {
namespace {

std::optional<QString> awaitRename(AppModel& model, const QString& path, const QString& name)
{
    return await(model.renameLocalFile(path, name));
}

// `relativePath` is the parent directory, counted from the sync folder; an empty one means the
// folder itself.
std::optional<QString> awaitCreate(AppModel& model, const SyncFolder& folder, const QString& relativePath,
                                   const QString& name)
{
    return await(model.createSubfolder(folder, relativePath, name));
}

// Points HOME and the data home into a directory for the test's life, so the Trash lies on the
// fixtures' file system.
class PrivateHome {
public:
    // The old values are read in the initialisers, before the body replaces them.
    explicit PrivateHome(const QString& home)
        : m_home(qgetenv("HOME"))
        , m_data(qgetenv("XDG_DATA_HOME"))
    {
        QDir().mkpath(home + QStringLiteral("/.local/share"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    }
    ~PrivateHome()
    {
        qputenv("HOME", m_home);
        // qgetenv gives an empty array for an unset variable as well, so an empty value is
        // restored by unsetting it.
        if (m_data.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_data);
    }

private:
    QByteArray m_home;
    QByteArray m_data;
};

// Tests write the files they need first and start the model after that, with tasks and records
// that name those files by full path. `taskFor` and `recordFor` do not look at the disk, so they
// also serve for files that are not there.
class AppModelLocalFiles : public ::testing::Test {
protected:
    AppModel& start(const QList<SyncTask>& tasks = {}, const QList<LocalUploadRecord>& records = {})
    {
        return f.makeModel(tasks, records);
    }

    QString media(const QString& name) const { return folder.pathDisplay + u'/' + name; }
    // The name may contain directories. The default of 10 bytes equals the size that tasks and
    // records below claim.
    QString write(const QString& name, int size = 10) { return f.writeFile(QStringLiteral("Media/") + name, size); }

    SyncTask taskFor(const QString& path, SyncTaskStatus status = SyncTaskStatus::success, const QUuid& in = {})
    {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = in.isNull() ? folder.id : in;
        t.localPath = path;
        t.fileName = QFileInfo(path).fileName();
        t.sizeBytes = 10;
        t.status = status;
        t.updatedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        return t;
    }

    // With a folder, the id is derived from folder, path, size and time, as the ledger does it, so
    // a record whose path changes needs a new id. Without a folder it gets the fixed id "loose",
    // which a test can recognise afterwards.
    LocalUploadRecord recordFor(const QString& path, std::optional<QUuid> in)
    {
        LocalUploadRecord r;
        r.folderId = in;
        r.localPath = path;
        r.fileName = QFileInfo(path).fileName();
        r.sizeBytes = 10;
        // Not the time of the file on disk: an id computed anew has to use the value kept in the
        // record.
        r.mtime = 1700000000.5;
        r.id = in ? UploadLedger::ledgerId(*in, path, 10, r.mtime) : QStringLiteral("loose");
        r.status = QStringLiteral("success");
        return r;
    }

    AppFixture f;
    // Needs `f`, and members are initialised in the order of their declaration.
    SyncFolder folder = f.storeFolder(QStringLiteral("Media"));
};

// A rename either happens wholly, with task and record following the file, or leaves all of them
// as they were.
TEST_F(AppModelLocalFiles, RenameNeverReplacesAndRefusesNamesThatLeaveTheDirectory)
{
    // Sizes 1 and 2 tell the two files apart later, when neither may have replaced the other.
    const QString a = write("a.mp4", 1);
    const QString b = write("b.mp4", 2);
    AppModel& model = start({taskFor(a)}, {recordFor(a, folder.id)});
    // Blank after trimming, a way out of the directory, a separator, and a NUL, at which a C
    // string would end and so name another file.
    const QStringList badNames = {QStringLiteral("  "), QStringLiteral("../a.mp4"), QStringLiteral("x/y.mp4"),
                                  QString(QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y"))};
    for (const QString& bad : badNames)
        EXPECT_EQ(awaitRename(model, a, bad), QStringLiteral("文件名无效"));
    // An existing name: refused, both files as they were.
    const std::optional<QString> refused = awaitRename(model, a, QStringLiteral("b.mp4"));
    // Stops the test here on an unexpected success, as the next line reads the message.
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QStringLiteral("无法重命名“a.mp4”：")));
    EXPECT_EQ(QFileInfo(a).size(), 1);
    EXPECT_EQ(QFileInfo(b).size(), 2);
    EXPECT_EQ(model.tasks().first().localPath, a);

    // Blanks and line ends around the name are cut off, so the file becomes "第1集.mp4".
    EXPECT_EQ(awaitRename(model, a, QStringLiteral("  第1集.mp4 \n")), std::nullopt);
    const QString renamed = media(QStringLiteral("第1集.mp4"));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(model.tasks().first().localPath, renamed);
    EXPECT_EQ(model.tasks().first().fileName, QStringLiteral("第1集.mp4"));
    // A new name is no upload activity, so the task keeps its time.
    EXPECT_EQ(model.tasks().first().updatedAt, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    // The id is made from the new path and the record's own 10 bytes, although the file on disk
    // has 1.
    EXPECT_EQ(model.uploadRecords().first().id, UploadLedger::ledgerId(folder.id, renamed, 10, 1700000000.5));
}

TEST_F(AppModelLocalFiles, RenamingADirectoryMovesTheTasksAndRecordsInside)
{
    const QString ep = write("season/ep1.mp4");
    const QString cover = write("season/ep1.jpg");
    // Begins with the same letters as "season" but lies outside it: comparing paths without the
    // separator would move this one too.
    const QString beside = write("seasonal/ep1.mp4");
    SyncTask inside = taskFor(ep);
    inside.coverLocalPath = cover;
    LocalUploadRecord record = recordFor(ep, folder.id);
    record.coverLocalPath = cover;
    AppModel& model = start({inside, taskFor(beside)},
                            {record, recordFor(beside, folder.id), recordFor(ep, std::nullopt)});

    EXPECT_EQ(awaitRename(model, media("season"), QStringLiteral("第一季")), std::nullopt);
    const QString moved = media(QStringLiteral("第一季/ep1.mp4"));
    const SyncTask* task = model.task(inside.id);
    EXPECT_EQ(task->localPath, moved);
    // Only a directory above the file changed, so the file name stays.
    EXPECT_EQ(task->fileName, QStringLiteral("ep1.mp4"));
    EXPECT_EQ(task->coverLocalPath, media(QStringLiteral("第一季/ep1.jpg")));
    EXPECT_EQ(model.tasks()[1].localPath, beside);
    EXPECT_EQ(model.uploadRecords()[0].id, UploadLedger::ledgerId(folder.id, moved, 10, 1700000000.5));
    EXPECT_EQ(model.uploadRecords()[1].localPath, beside);
    // A record of no folder keeps its id, but follows the file.
    EXPECT_EQ(model.uploadRecords()[2].id, QStringLiteral("loose"));
    EXPECT_EQ(model.uploadRecords()[2].localPath, moved);

    // The task follows the file, so a rescan queues nothing for it again.
    await(model.scanFolder(model.folders().first()));
    EXPECT_EQ(model.tasks().size(), 2);
}

// Trashing takes files off the disk and drops the tasks and records that belong to them. A path
// already covered by a selected directory must not be handled a second time.
TEST_F(AppModelLocalFiles, TrashTakesASelectionWithItsContentsOnce)
{
    // Set before anything is trashed, and destroyed at the end of the test, which restores the
    // environment.
    PrivateHome home(f.dir.filePath(QStringLiteral("home")));
    const QString ep1 = write("season/ep1.mp4");
    const QString ep2 = write("season/ep2.mp4");
    const QString single = write("single.mp4");
    const QString cover = write("poster.jpg");
    const QString kept = write("kept.mp4");
    // The video itself is not in the selection, only its cover is.
    SyncTask withCover = taskFor(kept);
    withCover.coverLocalPath = cover;
    AppModel& model = start({taskFor(ep1), taskFor(ep2), taskFor(single), withCover, taskFor(write("other.mp4"))},
                            {recordFor(ep1, folder.id), recordFor(single, std::nullopt), recordFor(kept, folder.id)});

    // `ep1` goes along with "season". Were it tried again on its own it would be missing by then,
    // and the call would end in an error like the one further down.
    EXPECT_EQ(await(model.trashLocalPaths({media("season"), ep1, single, cover})), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(media("season")));
    EXPECT_FALSE(QFileInfo::exists(single));
    const QString trash = f.dir.filePath(QStringLiteral("home/.local/share/Trash"));
    // The directory is one entry in the Trash, with one info file, and its contents lie inside it.
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/season/ep2.mp4")).isFile());
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/info/season.trashinfo")).isFile());
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/info/single.mp4.trashinfo")).isFile());
    // The trashed cover takes its video's task; the video itself stays on disk.
    ASSERT_EQ(model.tasks().size(), 1);
    EXPECT_EQ(model.tasks().first().localPath, media("other.mp4"));
    // The records of `ep1` and of `single` are gone, the latter though it names no folder. The one
    // of `kept` stays, since its video was not trashed.
    ASSERT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(model.uploadRecords().first().localPath, kept);

    // A path that cannot go stops the list there; what went before stays gone.
    const QString next = write("next.mp4");
    const QString last = write("last.mp4");
    // The middle path does not exist, so the first file is gone, the third is never reached, and
    // the message names the one that failed.
    const std::optional<QString> error = await(model.trashLocalPaths({next, media("missing.mp4"), last}));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("无法移到回收站“missing.mp4”：")));
    EXPECT_FALSE(QFileInfo::exists(next));
    EXPECT_TRUE(QFileInfo::exists(last));
}

// Holds every rewrite of the defaults file until opened (or, so a fault cannot hang the run, a
// minute has passed: then `timedOut` tells).
class WriteGate {
public:
    // The returned function keeps a pointer to the gate, so the gate must outlive every write of
    // the model that uses it. The lock is released before the file is written, and so `close`,
    // `open` and `timedOut` do not wait for the disk.
    Defaults::FileWriter writer()
    {
        return [this](const QString& path, const QByteArray& bytes, QString* error) {
            {
                std::unique_lock<std::mutex> hold(m_lock);
                // The wait gives false only if the gate is still closed after the minute. The
                // write then goes ahead all the same, and the flag makes the test fail.
                if (!m_changed.wait_for(hold, std::chrono::minutes(1), [this] { return !m_closed; }))
                    m_timedOut = true;
            }
            return PrivateFile::write(path, bytes, error);
        };
    }
    // Holds only writes that come to the gate from now on. One that has already passed goes on, so
    // callers let the pending writes finish first.
    void close()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
    }
    // The flag changes under the lock, so a writer about to wait cannot miss it. Waking comes
    // after the release, so that the woken thread finds the lock free.
    void open()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    bool timedOut()
    {
        // The flag is set on the thread that writes, hence the lock for reading it.
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_timedOut;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Open at first, so that writes made while a model starts go through.
    bool m_closed = false;
    bool m_timedOut = false;
};

// Queues a batch with a repeat and an unusable path, once plainly and once by force, while the
// defaults file cannot be written. Tasks, logs and records must be right in memory before the disk
// is released, and the file must agree afterwards.
TEST_F(AppModelLocalFiles, AQueueBatchDeduplicatesAndStoresTheLedgerWithoutWaitingForTheDisk)
{
    const QString a = write("show/s1/a.mp4");
    const QString b = write("show/s1/b.mp4");
    write("show/s1/cover.jpg");
    // A video name on something that is no regular file.
    const QString pipe = media("pipe.mp4");
    // A pipe exists and carries a video's name, so neither a look at the name nor a test for
    // existence would keep it out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QUuid elsewhere = QUuid::createUuid();
    // `b` is already finished: plain queueing leaves it so, forced queueing sends it again.
    const SyncTask old = taskFor(b);
    // Of these, the records of this folder may go. The same file's record in another folder and
    // the one without a folder must stay in both cases.
    const QList<LocalUploadRecord> records = {recordFor(a, folder.id), recordFor(b, folder.id), recordFor(a, elsewhere),
                                              recordFor(media("loose.mp4"), std::nullopt)};

    struct Case {
        const char* name;
        bool force;
        int count;
        // The tasks newest first: path, status and log lines.
        QList<std::tuple<QString, SyncTaskStatus, QStringList>> tasks;
        // The records left, by path and folder.
        QList<std::pair<QString, std::optional<QUuid>>> kept;
    };
    // Declared before `ending`, so it is destroyed after it, and the model's last writes still
    // find a gate.
    WriteGate gate;
    // Has to be in place before a model is made, as the model gets its writer then.
    f.defaultsWriter = gate.writer();
    // The model ends, and its last writes pass, while the gate is there.
    const std::unique_ptr<WriteGate, std::function<void(WriteGate*)>> ending(&gate, [this](WriteGate* g) {
        g->open();
        f.endModel();
    });
    // The first text is logged for a task that a forced batch creates, the second for one that was
    // there already and is reset.
    const QString fresh = QStringLiteral("本地文件强制重传：已清台账，重新排队");
    const QString again = QStringLiteral("强制重传：已清台账，重新排队");
    // The folder and one of its videos once more, and the pipe: plain queueing skips what has a
    // task and the repeat; forced queueing queues each occurrence, the repeat resetting the task
    // the batch made.
    for (const Case& c : {Case{"plain",
                               false,
                               1,
                               {{a, SyncTaskStatus::waiting, {}}, {b, SyncTaskStatus::success, {}}},
                               {{b, folder.id}, {a, elsewhere}, {media("loose.mp4"), std::nullopt}}},
                          Case{"forced",
                               true,
                               3,
                               {{a, SyncTaskStatus::waiting, {fresh, again}}, {b, SyncTaskStatus::waiting, {again}}},
                               {{a, elsewhere}, {media("loose.mp4"), std::nullopt}}}}) {
        SCOPED_TRACE(c.name);
        AppModel& model = start({old}, records);
        // Lets the writes of the start finish, so that those the closed gate holds come from the
        // batch.
        model.defaults().waitForWrites();
        gate.close();

        // Plain: `a` is new, `b` has a task and the second `a` has one by then, which makes 1.
        // Forced: `a` and `b` from the directory and `a` once more make 3.
        EXPECT_EQ(await(model.queueLocalVideos(folder.id, {media("show"), a, pipe}, c.force)).queued, c.count);
        // The batch did not wait for the file: its ledger write is still held.
        EXPECT_FALSE(gate.timedOut());
        // The pipe is reported without stopping the rest of the batch.
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("无法加入队列：") + pipe + QStringLiteral(" 不存在或不是普通文件"));
        ASSERT_EQ(model.tasks().size(), c.tasks.size());
        for (qsizetype i = 0; i < c.tasks.size(); ++i) {
            const SyncTask& t = model.tasks()[i];
            const auto& [path, status, logs] = c.tasks[i];
            EXPECT_EQ(t.localPath, path) << i;
            EXPECT_EQ(t.status, status) << i;
            // The mark is set on what the forced batch queued and on nothing in the plain one.
            EXPECT_EQ(t.force, c.force && status == SyncTaskStatus::waiting) << i;
            QStringList messages;
            for (const TaskLogEntry& entry : t.logs)
                messages.append(entry.message);
            EXPECT_EQ(messages, logs) << i;
        }
        // The image beside the video is taken as its cover although the names differ.
        EXPECT_EQ(model.tasks().first().coverLocalPath, media("show/s1/cover.jpg"));
        QList<std::pair<QString, std::optional<QUuid>>> kept;
        for (const LocalUploadRecord& r : model.uploadRecords())
            kept.append({r.localPath, r.folderId});
        // Queueing `a` drops its record in this folder even without force; the one of `b` goes
        // only when `b` is queued as well.
        EXPECT_EQ(kept, c.kept);

        // Once the writer may go on, the file holds the ledger the model holds.
        gate.open();
        EXPECT_TRUE(model.defaults().waitForWrites());
        // A second instance reads the file from disk, so the comparison does not see the model's
        // memory.
        Defaults stored(f.defaultsPath);
        EXPECT_EQ(LocalStore(stored).loadUploadRecords(), model.uploadRecords());
        // Had the minute run out, the write would have passed by itself and the check above would
        // prove nothing.
        EXPECT_FALSE(gate.timedOut());
    }
}

// The same promise for a single task: memory changes before the call returns, and the file follows
// once the gate opens.
TEST_F(AppModelLocalFiles, AForcedResendClearsItsRecordWithoutWaitingForTheDisk)
{
    const QString a = write("a.mp4");
    const SyncTask done = taskFor(a);
    WriteGate gate;
    f.defaultsWriter = gate.writer();
    // As in the batch test: opens the gate and ends the model before the gate is destroyed.
    const std::unique_ptr<WriteGate, std::function<void(WriteGate*)>> ending(&gate, [this](WriteGate* g) {
        g->open();
        f.endModel();
    });
    AppModel& model = start({done}, {recordFor(a, folder.id)});
    model.defaults().waitForWrites();
    gate.close();

    // The task workspace's 强制重传: the record goes at once, its file write on the writer thread.
    model.forceRetransmit(done);
    // A call that waited for the file would have been stuck until the minute ran out, and the flag
    // would be set.
    EXPECT_FALSE(gate.timedOut());
    EXPECT_TRUE(model.uploadRecords().isEmpty());
    EXPECT_EQ(model.tasks().first().status, SyncTaskStatus::waiting);

    gate.open();
    EXPECT_TRUE(model.defaults().waitForWrites());
    Defaults stored(f.defaultsPath);
    EXPECT_TRUE(LocalStore(stored).loadUploadRecords().isEmpty());
}

// New directories appear only under a parent that exists within the sync folder, and only under a
// name not yet taken.
TEST_F(AppModelLocalFiles, CreatesAFolderOnlyWhereItCan)
{
    AppModel& model = start();
    const SyncFolder& root = model.folders().first();
    EXPECT_EQ(awaitCreate(model, root, QString(), QStringLiteral(" 第一季 ")), std::nullopt);
    EXPECT_TRUE(QFileInfo(media(QStringLiteral("第一季"))).isDir());
    EXPECT_EQ(awaitCreate(model, root, QStringLiteral("第一季"), QStringLiteral("花絮")), std::nullopt);
    EXPECT_TRUE(QFileInfo(media(QStringLiteral("第一季/花絮"))).isDir());

    EXPECT_EQ(awaitCreate(model, root, QString(), QStringLiteral("a/b")), QStringLiteral("名称无效"));
    EXPECT_EQ(awaitCreate(model, root, QString(), QStringLiteral(" ")), QStringLiteral("名称无效"));
    // An existing directory is an error, not a success without effect. Only the start is compared,
    // since the reason follows it.
    EXPECT_TRUE(awaitCreate(model, root, QString(), QStringLiteral("第一季"))
                    ->startsWith(QStringLiteral("无法新建文件夹“第一季”：")));
    // A missing parent is not created along the way.
    EXPECT_TRUE(awaitCreate(model, root, QStringLiteral("missing"), QStringLiteral("x")).has_value());
    // A name of its own, so that a folder someone else left beside the test's directory cannot
    // pass for one made outside the sync folder.
    const QString outside = QFileInfo(f.dir.path()).fileName() + QStringLiteral("-outside");
    // Two steps up from "Media" is the directory that holds the test's own, which is where the
    // next line looks for a stray folder.
    EXPECT_EQ(awaitCreate(model, root, QStringLiteral("../.."), outside), QStringLiteral("目录不存在：../.."));
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(QStringLiteral("../") + outside)));
    // Both ways to the directory are taken away, the path and the bookmark, since a bookmark left
    // in place could still lead to it.
    SyncFolder gone = root;
    gone.pathDisplay = f.dir.filePath(QStringLiteral("gone"));
    gone.bookmark.clear();
    EXPECT_EQ(awaitCreate(model, gone, QString(), QStringLiteral("x")), QStringLiteral("无法访问文件夹"));
}

// Covers what is listed, how the kind is decided, which image is paired with a video, and the
// errors for directories that cannot be listed.
TEST_F(AppModelLocalFiles, ListsADirectoryWithKindsAndPairedCovers)
{
    write("s1/ep/clip.mp4");
    write("s1/ep/clip.jpg", 5);
    write("s1/ep/.hidden.mp4");
    write("s1/ep/.DS_Store");
    write("s1/ep/MOVIE.MKV");
    write("s1/ep/poster.HEIC");
    write("s1/ep/poster.tiff");
    write("s1/ep/README");
    write("s1/ep/x.mp4/inside.txt");
    write("s1/ep/.private/inside.txt");
    AppModel& model = start();
    const LocalListing listing = model.listLocalEntries(model.folders().first(), QStringLiteral("s1/ep"));
    ASSERT_FALSE(listing.error);
    QHash<QString, LocalFileEntry> byName;
    for (const LocalFileEntry& e : listing.entries)
        byName.insert(e.name, e);
    // Ten names lie in the directory; the three that begin with a dot are left out, `.hidden.mp4`
    // among them.
    EXPECT_EQ(byName.size(), 7);
    EXPECT_FALSE(byName.contains(QStringLiteral(".DS_Store")) || byName.contains(QStringLiteral(".private")));
    // Suffixes count in upper case too, while an image format outside the known ones, such as tiff
    // here, is listed as other.
    EXPECT_EQ(byName.value("MOVIE.MKV").kind, LocalFileEntry::Kind::video);
    EXPECT_EQ(byName.value("poster.HEIC").kind, LocalFileEntry::Kind::image);
    EXPECT_EQ(byName.value("poster.tiff").kind, LocalFileEntry::Kind::other);
    EXPECT_EQ(byName.value("README").kind, LocalFileEntry::Kind::other);
    // Being a directory comes before the suffix, so it is no video and gets no cover.
    const LocalFileEntry folderNamedLikeAVideo = byName.value("x.mp4");
    EXPECT_EQ(folderNamedLikeAVideo.kind, LocalFileEntry::Kind::folder);
    EXPECT_TRUE(folderNamedLikeAVideo.isDirectory);
    EXPECT_FALSE(folderNamedLikeAVideo.pairedCoverPath);
    const LocalFileEntry clip = byName.value("clip.mp4");
    // Counted from the sync folder and not from the directory listed, so it can be passed back as
    // a relative path.
    EXPECT_EQ(clip.relativePath, QStringLiteral("s1/ep/clip.mp4"));
    EXPECT_EQ(clip.path, media("s1/ep/clip.mp4"));
    EXPECT_EQ(clip.sizeBytes, 10);
    EXPECT_TRUE(clip.modifiedAt.has_value());
    // Paired by the shared base name "clip".
    EXPECT_EQ(clip.pairedCoverPath, media("s1/ep/clip.jpg"));
    EXPECT_EQ(clip.pairedCoverName, QStringLiteral("clip.jpg"));
    EXPECT_EQ(byName.value("clip.jpg").kind, LocalFileEntry::Kind::image);
    // Three videos (one hidden) in the directory: no generic or only-image pairing for MOVIE.
    EXPECT_FALSE(byName.value("MOVIE.MKV").pairedCoverPath);

    const LocalListing root = model.listLocalEntries(model.folders().first(), QString());
    ASSERT_EQ(root.entries.size(), 1);
    EXPECT_EQ(root.entries.first().relativePath, QStringLiteral("s1"));

    // A file, a missing name and a way out of the folder all get the same message, which repeats
    // the path as given.
    struct Case {
        QString relative;
        QString error;
    };
    for (const Case& c : {Case{QStringLiteral("s1/ep/clip.mp4"), QStringLiteral("目录不存在：s1/ep/clip.mp4")},
                          Case{QStringLiteral("nope"), QStringLiteral("目录不存在：nope")},
                          Case{QStringLiteral("../.."), QStringLiteral("目录不存在：../..")}}) {
        const LocalListing failed = model.listLocalEntries(model.folders().first(), c.relative);
        EXPECT_TRUE(failed.entries.isEmpty());
        EXPECT_EQ(failed.error, c.error);
    }
    // When the folder itself cannot be found the message is another one, as the user then has to
    // add it again.
    SyncFolder gone = model.folders().first();
    gone.pathDisplay = f.dir.filePath(QStringLiteral("gone"));
    gone.bookmark.clear();
    EXPECT_EQ(model.listLocalEntries(gone, QString()).error,
              QStringLiteral("无法访问文件夹（路径不存在或书签失效，请重新添加）"));
}

// A link shows up in the listing under its own name, but only real directories can be entered.
TEST_F(AppModelLocalFiles, ListsALinkAsWhatItIsAndNeverWalksThroughOne)
{
    write("inside/a.mp4");
    write("inside/sub/b.mp4");
    const QString outside = f.dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile secret(outside + QStringLiteral("/secret.mp4"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // Five links: to a directory outside, to one inside the folder, to a directory under a video's
    // name, to a real video, and to nothing.
    ASSERT_TRUE(QFile::link(outside, media("out")));
    ASSERT_TRUE(QFile::link(media("inside"), media("loop")));
    ASSERT_TRUE(QFile::link(outside, media("disguised.mp4")));
    ASSERT_TRUE(QFile::link(media("inside/a.mp4"), media("clip.mp4")));
    ASSERT_TRUE(QFile::link(media("nowhere"), media("dangling.mp4")));
    AppModel& model = start();

    const LocalListing root = model.listLocalEntries(model.folders().first(), QString());
    ASSERT_FALSE(root.error);
    QHash<QString, LocalFileEntry> byName;
    for (const LocalFileEntry& e : root.entries)
        byName.insert(e.name, e);
    struct Listed {
        const char* name;
        bool isDirectory;
        LocalFileEntry::Kind kind;
    };
    // Only the link to a regular file takes its kind from the suffix; a link to a directory or to
    // nothing is listed as other, even when it ends in ".mp4".
    for (const Listed& c : {Listed{"inside", true, LocalFileEntry::Kind::folder},
                            Listed{"out", false, LocalFileEntry::Kind::other},
                            Listed{"loop", false, LocalFileEntry::Kind::other},
                            Listed{"disguised.mp4", false, LocalFileEntry::Kind::other},
                            Listed{"clip.mp4", false, LocalFileEntry::Kind::video},
                            Listed{"dangling.mp4", false, LocalFileEntry::Kind::other}}) {
        ASSERT_TRUE(byName.contains(QString::fromUtf8(c.name))) << c.name;
        const LocalFileEntry e = byName.value(QString::fromUtf8(c.name));
        EXPECT_EQ(e.isDirectory, c.isDirectory) << c.name;
        EXPECT_EQ(e.kind, c.kind) << c.name;
        // An entry of this sort reports no size, neither that of the link nor that of its target.
        if (!c.isDirectory && c.kind == LocalFileEntry::Kind::other) {
            EXPECT_EQ(e.sizeBytes, 0) << c.name;
        }
    }
    // The size is that of the video behind the link, not of the link itself.
    EXPECT_EQ(byName.value("clip.mp4").sizeBytes, 10);

    // Neither a link nor a directory below one is ever listed.
    for (const QString& relative : {QStringLiteral("out"), QStringLiteral("loop"), QStringLiteral("loop/sub"),
                                    QStringLiteral("disguised.mp4")}) {
        const LocalListing refused = model.listLocalEntries(model.folders().first(), relative);
        EXPECT_TRUE(refused.entries.isEmpty()) << relative.toStdString();
        EXPECT_EQ(refused.error, QStringLiteral("目录不存在：") + relative);
    }
    // The directory behind "loop/sub", reached without a link, is listed.
    EXPECT_FALSE(model.listLocalEntries(model.folders().first(), QStringLiteral("inside/sub")).error);
}

// A task for the path decides the badge, and the ledger is asked only when there is none. The file
// is never written, so the badge does not depend on the disk.
TEST_F(AppModelLocalFiles, BadgesFollowTheFirstTaskThenTheLedger)
{
    const QString path = media("a.mp4");
    const QUuid other = QUuid::createUuid();
    const QList<std::pair<SyncTaskStatus, LocalUploadBadge>> table = {
        {SyncTaskStatus::failed, LocalUploadBadge::failed},
        {SyncTaskStatus::hashing, LocalUploadBadge::uploading},
        {SyncTaskStatus::verifying, LocalUploadBadge::uploading},
        {SyncTaskStatus::paused, LocalUploadBadge::queued},
        {SyncTaskStatus::waiting, LocalUploadBadge::queued},
        {SyncTaskStatus::skipped, LocalUploadBadge::done},
        {SyncTaskStatus::success, LocalUploadBadge::done},
    };
    for (const auto& [status, badge] : table) {
        SCOPED_TRACE(rawValue(badge).toStdString());
        // Two tasks share the path: without a folder the first one counts, with a folder the first
        // one of that folder.
        AppModel& model = start({taskFor(path, status, other), taskFor(path, SyncTaskStatus::failed)});
        EXPECT_EQ(model.localUploadBadge(path, other), badge);
        EXPECT_EQ(model.localUploadBadge(path, std::nullopt), badge);
        EXPECT_EQ(model.localUploadBadge(path, folder.id), LocalUploadBadge::failed);
        EXPECT_EQ(model.localUploadTask(path, folder.id)->folderId, folder.id);
    }
    // A record without a folder answers only a query without a folder, and for its own path alone.
    AppModel& model = start({}, {recordFor(path, std::nullopt)});
    EXPECT_EQ(model.localUploadBadge(path, std::nullopt), LocalUploadBadge::ledger);
    EXPECT_EQ(model.localUploadBadge(path, folder.id), LocalUploadBadge::none);
    EXPECT_EQ(model.localUploadBadge(media("b.mp4"), std::nullopt), LocalUploadBadge::none);
    // A badge that comes from the ledger has no task behind it.
    EXPECT_EQ(model.localUploadTask(path, std::nullopt), std::nullopt);
}

// A file gives itself if it is a video, a directory gives the videos below it, and anything else,
// a missing path included, gives an empty list.
TEST_F(AppModelLocalFiles, FindsVideoPathsAtOrUnderAPath)
{
    const QString text = write("notes.txt");
    const QString upper = write("a.MP4");
    write("sub/ep10.mp4");
    write("sub/ep2.mp4");
    write(".git/x.mp4");
    AppModel& model = start();
    EXPECT_TRUE(model.localVideoPaths(text).isEmpty());
    EXPECT_EQ(model.localVideoPaths(upper), QStringList{upper});
    EXPECT_TRUE(model.localVideoPaths(media("missing.mp4")).isEmpty());
    // Numbers in names are ordered by value, so ep2 comes before ep10, and the video in the hidden
    // ".git" is left out.
    EXPECT_EQ(model.localVideoPaths(folder.pathDisplay),
              (QStringList{upper, media("sub/ep2.mp4"), media("sub/ep10.mp4")}));
}

} // namespace
} // namespace quillmer::test
