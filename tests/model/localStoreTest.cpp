/*
 * Checks how the client's lists and records are kept in a settings file: what is written, what is
 * read back from damaged data, and when a write reaches the disk. Values pass from LocalStore to
 * Defaults, which holds them in memory and writes them to the file. Folders go over at once, while
 * the task list first waits in the store for a delay, so tests that look for tasks must flush,
 * wait, quit or destroy the store. To see what is on disk they open a second Defaults on the same
 * path.
 */
#include "model/localStore.h"

#include "logCapture.h"
#include "support/heldFileWriter.h"
#include "support/tempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmer;
using namespace std::chrono_literals;

namespace {

// The stored form counts dates in seconds from this instant, so a value set to it is written as 0.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Everything that varies follows from i, so equal numbers give equal tasks and a list can be
// compared with one built afresh. makeTask(2) has size 2 and a date two seconds after kReference.
SyncTask makeTask(int i)
{
    SyncTask t;
    t.id = QUuid(uint(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    t.folderId = QUuid(0xf01d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    t.localPath = QStringLiteral("/media/v%1.mp4").arg(i);
    t.fileName = QStringLiteral("v%1.mp4").arg(i);
    t.sizeBytes = i;
    t.updatedAt = kReference.addSecs(i);
    return t;
}

QList<SyncTask> makeTasks(int count)
{
    QList<SyncTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(makeTask(i));
    return tasks;
}

LocalUploadRecord makeRecord(int i)
{
    LocalUploadRecord r;
    r.id = QStringLiteral("key-%1").arg(i);
    r.contentHash = QString(64, u'a');
    r.localPath = QStringLiteral("/media/v%1.mp4").arg(i);
    r.fileName = QStringLiteral("v%1.mp4").arg(i);
    r.status = QStringLiteral("success");
    r.uploadedAt = kReference;
    return r;
}

SyncFolder makeFolder()
{
    SyncFolder f;
    f.id = QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    f.name = QStringLiteral("短剧");
    // The length is given because the bytes hold a zero, at which a plain C string would end. The
    // 17 are 8 for "/home/u/", 6 for the two Chinese characters, the zero, the 0xff and the
    // literal's own terminator.
    f.bookmark = QByteArray("/home/u/短剧\x00\xff", 17);
    f.pathDisplay = QStringLiteral("/home/u/短剧");
    f.addedAt = kReference;
    return f;
}

SyncAccount makeAccount()
{
    return {7, QStringLiteral("zhang"), QStringLiteral("张三"), std::nullopt, true};
}

// Looks at the JSON as stored, without LocalStore's decoding. A missing key or an empty array
// gives an undefined value, not a failure.
QJsonValue firstElement(const Defaults& d, const QString& key)
{
    return QJsonDocument::fromJson(d.data(key).value_or(QByteArray())).array().at(0);
}

// The order of the members matters: path is built from dir, and defaults from path. They are
// destroyed in reverse, so the settings object is gone before its folder.
class LocalStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults defaults{path};
};

} // namespace

TEST_F(LocalStoreTest, ListsKeepOnlyTheirFirstElementsWhenSaved)
{
    // One more than the 500 tasks that are kept; the records below go one past their own limit of
    // 2000.
    const QList<SyncTask> tasks = makeTasks(501);
    QList<LocalUploadRecord> records;
    for (int i = 0; i < 2001; ++i)
        records.append(makeRecord(i));
    {
        // Nothing in this block calls flush(), so the store's destruction must bring the waiting
        // task list to the disk before the file is read again.
        LocalStore store(defaults);
        store.saveTasks(tasks);
        store.saveUploadRecords(records);
    }
    Defaults reread(path);
    LocalStore store(reread);
    EXPECT_EQ(store.loadTasks(), tasks.first(500));
    EXPECT_EQ(store.loadUploadRecords(), records.first(2000));

    // A list of exactly 500 is within the limit and loses nothing.
    store.saveTasks(tasks.first(500));
    store.flush();
    EXPECT_EQ(store.loadTasks().size(), 500);
    EXPECT_EQ(tasks.size(), 501); // the caller's list is untouched
}

TEST_F(LocalStoreTest, StoredDocumentsUseReferenceDatesUpperCaseUuidsAndBase64)
{
    LocalStore store(defaults);
    store.saveFolders({makeFolder()});
    const QJsonObject folder = firstElement(defaults, LocalStore::foldersKey).toObject();
    // The fallback of -1 tells a missing or non-numeric date from the real value, which is 0 here.
    EXPECT_EQ(folder.value(QStringLiteral("addedAt")).toDouble(-1), 0.0);
    EXPECT_EQ(folder.value(QStringLiteral("id")).toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(folder.value(QStringLiteral("bookmark")).toString(),
              QString::fromLatin1(makeFolder().bookmark.toBase64()));
    EXPECT_EQ(LocalStore(defaults).loadFolders(), QList<SyncFolder>{makeFolder()});
}

TEST_F(LocalStoreTest, OneBadElementCostsOnlyItselfAndIsKeptAside)
{
    QJsonArray stored;
    stored.append(makeTask(1).encode());
    // Three elements fail in different ways: this one lacks a required member, the next has its
    // date as text where a number is expected, and the third is not an object at all. The good
    // tasks around them show that reading goes on after each failure.
    QJsonObject broken = makeTask(2).encode();
    broken.remove(QStringLiteral("localPath"));
    stored.append(broken);
    QJsonObject isoDates = makeTask(3).encode();
    isoDates.insert(QStringLiteral("updatedAt"), QStringLiteral("2026-12-05T15:20:00Z"));
    stored.append(isoDates);
    stored.append(42);
    stored.append(makeTask(4).encode());
    const QByteArray raw = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    defaults.setData(LocalStore::tasksKey, raw);

    LocalStore store(defaults);
    EXPECT_EQ(store.loadTasks(), (QList<SyncTask>{makeTask(1), makeTask(4)}));
    // The copy is the whole original list byte for byte, not just the elements that failed, so
    // nothing is lost when the next save replaces the list.
    EXPECT_EQ(defaults.data(QStringLiteral("tasks.unreadable")), raw);

    store.saveTasks({makeTask(5)});
    store.flush();
    EXPECT_EQ(store.loadTasks(), QList<SyncTask>{makeTask(5)});
    EXPECT_EQ(defaults.data(QStringLiteral("tasks.unreadable")), raw);
}

// A log line whose names hold one the client cannot read (a kind a newer client wrote) keeps the
// line and its task: the list loads whole, nothing is put aside, and the line has no names, so
// privacy mode masks it as it masks lines stored before names were kept.
TEST_F(LocalStoreTest, ALogLineWithAnUnreadableNameKeepsItsTask)
{
    SyncTask task = makeTask(1);
    TaskLogEntry line;
    line.id = QUuid(7u, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    line.ts = kReference;
    line.code = QStringLiteral("failed");
    line.message = QStringLiteral("读取文件失败：/media/v1.mp4");
    task.logs = {line};
    QJsonObject stored = task.encode();
    QJsonObject storedLine = line.encode();
    // The first name is readable and only the second has an unknown kind. One such name drops the
    // whole names list, so the loaded line equals the original, which had none.
    storedLine.insert(QStringLiteral("names"),
                      QJsonArray{QJsonObject{{QStringLiteral("value"), QStringLiteral("/media/v1.mp4")},
                                             {QStringLiteral("kind"), QStringLiteral("file_path")}},
                                 QJsonObject{{QStringLiteral("value"), QStringLiteral("v1")},
                                             {QStringLiteral("kind"), QStringLiteral("album")}}});
    stored.insert(QStringLiteral("logs"), QJsonArray{storedLine});
    defaults.setData(LocalStore::tasksKey, QJsonDocument(QJsonArray{stored}).toJson(QJsonDocument::Compact));

    LocalStore store(defaults);
    const QList<SyncTask> loaded = store.loadTasks();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first(), task);
    EXPECT_FALSE(loaded.first().logs.first().names);
    EXPECT_FALSE(defaults.data(QStringLiteral("tasks.unreadable")));
}

// A list cut short (a crash, a full disk) or spoilt in the middle still gives every entry that
// reads whole; the damage is kept aside, logged for each key, and announced once.
TEST_F(LocalStoreTest, ADamagedListKeepsEveryReadableEntryAndIsAnnouncedOnce)
{
    const auto compactTask = [](int i) { return QJsonDocument(makeTask(i).encode()).toJson(QJsonDocument::Compact); };
    // Joined by hand so that each case can cut or spoil the text at a known place.
    const QByteArray whole = '[' + compactTask(1) + ',' + compactTask(2) + ',' + compactTask(3) + ']';
    struct Case {
        const char* name;
        QByteArray stored;
        QList<SyncTask> kept;
    };
    // Dropping 40 bytes removes the closing bracket and the end of the third task, so two remain.
    // Dropping one removes only the bracket, and all three are still whole. The cut at "v2.mp4"
    // falls inside the second task. Text before the opening bracket makes the whole list
    // unreadable, though its entries are intact.
    const QList<Case> cases = {
        {"cut inside the third", whole.left(whole.size() - 40), {makeTask(1), makeTask(2)}},
        {"cut right after the third", whole.chopped(1), {makeTask(1), makeTask(2), makeTask(3)}},
        {"cut inside a string", whole.left(whole.indexOf("v2.mp4")), {makeTask(1)}},
        {"spoilt in the middle",
         '[' + compactTask(1) + ",{\"id\":oops}," + compactTask(3) + ']',
         {makeTask(1), makeTask(3)}},
        {"a task of a wrong type", '[' + compactTask(1) + ",[1,2]," + compactTask(2) + ']', {makeTask(1), makeTask(2)}},
        {"text before the list", "garbage" + whole, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file, so a copy put aside by one case cannot make the damage of
        // the next look already known.
        Defaults d(dir.filePath(QStringLiteral("%1.json").arg(QString::fromLatin1(c.name))));
        d.setData(LocalStore::tasksKey, c.stored);
        test::LogCapture log("com.vantoq.quillmer.LocalStore");
        {
            LocalStore store(d);
            // Connected before the load, because the signal is emitted during loadTasks().
            QSignalSpy found(&store, &LocalStore::unreadableFound);
            EXPECT_EQ(store.loadTasks(), c.kept);
            EXPECT_EQ(found.size(), 1);
            // The last field is the number of entries that were saved from the list; it is 0, not
            // absent, when none could be read. Taking the news also clears it, so a second call
            // returns nothing.
            EXPECT_EQ(store.takeUnreadable(),
                      (QList<LocalStore::Unreadable>{
                          {LocalStore::tasksKey, QStringLiteral("tasks.unreadable"), qsizetype(c.kept.size())}}));
            EXPECT_TRUE(store.takeUnreadable().isEmpty());
            EXPECT_EQ(d.data(QStringLiteral("tasks.unreadable")), c.stored);
        }
        ASSERT_EQ(log.texts(QtWarningMsg).size(), 1);
        EXPECT_TRUE(log.texts(QtWarningMsg).first().contains(QStringLiteral("tasks.unreadable")));

        // The next launch finds the same damage: logged again, but not news to the user.
        LocalStore again(d);
        EXPECT_EQ(again.loadTasks(), c.kept);
        EXPECT_TRUE(again.takeUnreadable().isEmpty());
        // The log still holds the first load's warning, so two in all means one for each load.
        EXPECT_EQ(log.texts(QtWarningMsg).size(), 2);
    }

    // A record that does not read at all is announced without a count.
    defaults.setData(LocalStore::profileKey, "{\"account\":");
    LocalStore store(defaults);
    EXPECT_FALSE(store.loadProfile());
    EXPECT_EQ(
        store.takeUnreadable(),
        (QList<LocalStore::Unreadable>{{LocalStore::profileKey, QStringLiteral("profile.unreadable"), std::nullopt}}));
}

TEST_F(LocalStoreTest, UnreadableValuesLoadEmptyAndSurviveTheNextSave)
{
    // The damage differs by key: a wrong value type, text that is not JSON, an object in place of
    // a list, a record without its members, and an id stored as text.
    struct Case {
        QString key;
        Defaults::Value stored;
    } cases[] = {
        {LocalStore::foldersKey, QStringLiteral("[]")}, // a string, not bytes
        {LocalStore::uploadRecordsKey, QByteArray("not json")},
        {LocalStore::tasksKey, QByteArray(R"({"not":"a list"})")},
        {LocalStore::profileKey, QByteArray("{}")},
        {LocalStore::accountKey, QByteArray(R"({"id":"7","username":"u","display_name":"U"})")},
    };
    for (const Case& c : cases)
        defaults.set(c.key, c.stored);
    {
        LocalStore store(defaults);
        EXPECT_TRUE(store.loadFolders().isEmpty());
        EXPECT_TRUE(store.loadTasks().isEmpty());
        EXPECT_TRUE(store.loadUploadRecords().isEmpty());
        EXPECT_EQ(store.loadProfile(), std::nullopt);
        EXPECT_EQ(store.loadAccount(), std::nullopt);
        // Compares the stored value with its type, not only its bytes, so the folders entry must
        // come back as a string.
        for (const Case& c : cases)
            EXPECT_EQ(defaults.value(c.key + QStringLiteral(".unreadable")), c.stored) << c.key.toStdString();
    }

    // A store that saves without loading first still keeps what it would overwrite.
    Defaults other(dir.filePath(QStringLiteral("other.json")));
    for (const Case& c : cases)
        other.set(c.key, c.stored);
    // No load comes before the saves below, so each save must itself check the value it is about
    // to overwrite.
    LocalStore store(other);
    store.saveFolders({makeFolder()});
    store.saveUploadRecords({makeRecord(1)});
    store.saveTasks({makeTask(1)});
    store.saveProfile(SyncProfile{makeAccount(), {}, {}, {}, {}});
    store.saveAccount(makeAccount());
    // Brings the waiting task list into the settings; until then the unreadable list there would
    // not have been replaced or copied.
    store.flush();
    for (const Case& c : cases)
        EXPECT_EQ(other.value(c.key + QStringLiteral(".unreadable")), c.stored) << c.key.toStdString();
    EXPECT_EQ(store.loadFolders(), QList<SyncFolder>{makeFolder()});
    EXPECT_EQ(store.loadAccount(), makeAccount());
}

TEST_F(LocalStoreTest, AValueTheSettingsFileCannotReadIsKeptBeforeItIsReplaced)
{
    // The settings file keeps bytes as an object with Base64 under "data". This text does not
    // decode, so the entry has no usable value, yet it must not be mistaken for a missing key.
    const QByteArray entry = R"({"data":"*** not Base64 ***"})";
    const QString damaged = dir.write(QStringLiteral("damaged.json"), R"({"folders": )" + entry + "}");
    Defaults d(damaged);
    {
        LocalStore store(d);
        store.saveFolders({makeFolder()});
    }
    Defaults reread(damaged);
    // With no bytes to copy, the entry's own JSON text is what is put aside.
    EXPECT_EQ(reread.data(QStringLiteral("folders.unreadable")), entry);
    EXPECT_EQ(LocalStore(reread).loadFolders(), QList<SyncFolder>{makeFolder()});
}

TEST_F(LocalStoreTest, MissingValuesLoadEmptyWithoutSideCopies)
{
    LocalStore store(defaults);
    EXPECT_TRUE(store.loadFolders().isEmpty());
    EXPECT_EQ(store.loadProfile(), std::nullopt);
    // An empty list is stored as "[]" and does not remove the key. There was no earlier value, so
    // there is nothing to put aside.
    store.saveFolders({});
    EXPECT_EQ(defaults.data(LocalStore::foldersKey), QByteArray("[]"));
    EXPECT_FALSE(defaults.value(QStringLiteral("folders.unreadable")));
    EXPECT_FALSE(defaults.value(QStringLiteral("profile.unreadable")));
}

TEST_F(LocalStoreTest, SignOutForgetsAccountAndProfileOnly)
{
    // A profile an older version wrote, kept aside when it could not be read.
    defaults.setData(LocalStore::profileKey, R"({"account":"zhang"})");
    {
        LocalStore store(defaults);
        EXPECT_EQ(store.loadProfile(), std::nullopt);
        ASSERT_TRUE(defaults.value(QStringLiteral("profile.unreadable")));
        store.saveFolders({makeFolder()});
        store.saveTasks({makeTask(1)});
        store.saveUploadRecords({makeRecord(1)});
        store.saveAccount(makeAccount());
        // Called while the task list may still be waiting, so the checks below also show that
        // signing out does not drop it.
        store.removeAccountAndProfile();
    }
    LocalStore store(defaults);
    EXPECT_EQ(store.loadAccount(), std::nullopt);
    EXPECT_EQ(store.loadProfile(), std::nullopt);
    EXPECT_EQ(store.loadFolders().size(), 1);
    EXPECT_EQ(store.loadTasks(), QList<SyncTask>{makeTask(1)});
    EXPECT_EQ(store.loadUploadRecords().size(), 1);
    EXPECT_FALSE(defaults.value(QStringLiteral("account.unreadable")));
    // The side copy can hold account data too, so it must go with the profile it came from.
    EXPECT_FALSE(defaults.value(QStringLiteral("profile.unreadable")));
}

TEST_F(LocalStoreTest, TaskSavesAreCoalescedToTheLatestList)
{
    LocalStore store(defaults, 30ms);
    store.saveTasks(makeTasks(1));
    // Replaces the waiting list of one task before it is handed over, so only the list of two is
    // written.
    store.saveTasks(makeTasks(2));
    store.saveFolders({makeFolder()});
    // Folders go out at once (the writer is not held here); the tasks wait for the delay.
    EXPECT_TRUE(defaults.waitForWrites());
    // A fresh Defaults reads the file itself; the one the store uses would also show values not
    // yet on the disk.
    EXPECT_TRUE(Defaults(path).data(LocalStore::foldersKey));
    EXPECT_FALSE(Defaults(path).data(LocalStore::tasksKey));
    EXPECT_TRUE(store.hasPendingTasks());

    // Runs the event loop so that the timer can fire. No longer pending means only that Defaults
    // has the list, hence the wait for the write after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store.hasPendingTasks(); }, 5000));
    EXPECT_TRUE(defaults.waitForWrites());
    Defaults afterDelay(path);
    EXPECT_EQ(LocalStore(afterDelay).loadTasks(), makeTasks(2));

    // flush() writes a waiting list at once.
    store.saveTasks(makeTasks(3));
    store.flush();
    Defaults reread(path);
    EXPECT_EQ(LocalStore(reread).loadTasks(), makeTasks(3));
}

// The delay bounds how long a change waits, also when the event loop is too busy to run the
// timer: saves arriving back to back hand the list over once the delay has passed since the
// first change still waiting, and the file then holds it.
TEST_F(LocalStoreTest, ABusyEventLoopDoesNotHoldTheTaskListBack)
{
    LocalStore store(defaults, 100ms);
    QElapsedTimer clock;
    clock.start();
    int n = 1;
    store.saveTasks(makeTasks(n));
    // No event is processed in this loop, as when the GUI thread works through a flood of them.
    while (store.hasPendingTasks() && clock.elapsed() < 10'000) {
        QThread::msleep(5);
        // With a pause of 5 ms, about twenty saves fit into the delay. If each save restarted the
        // delay, the list would stay pending. The save that hands over is the last one made, so
        // the file must hold makeTasks(n).
        store.saveTasks(makeTasks(++n));
    }
    EXPECT_FALSE(store.hasPendingTasks());
    // The clock starts before the first save, so a shorter time would mean that the delay was not
    // observed.
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_TRUE(defaults.waitForWrites());
    Defaults reread(path);
    EXPECT_EQ(LocalStore(reread).loadTasks(), makeTasks(n));
}

TEST_F(LocalStoreTest, AWaitingTaskListIsWrittenWhenTheApplicationQuits)
{
    // An hour is far longer than the test runs, so only the quit can cause the write.
    LocalStore store(defaults, 1h);
    store.saveTasks(makeTasks(2));
    // Emits the signal without ending the test program. The direct connection runs the handlers
    // before the call returns, so the file can be read straight away.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(store.hasPendingTasks());
    Defaults reread(path);
    EXPECT_EQ(LocalStore(reread).loadTasks(), makeTasks(2));

    // No event loop runs the delay after that: a list saved by a later quit handler goes out at once.
    store.saveTasks(makeTasks(3));
    EXPECT_FALSE(store.hasPendingTasks());
    Defaults afterQuit(path);
    EXPECT_EQ(LocalStore(afterQuit).loadTasks(), makeTasks(3));
}

TEST_F(LocalStoreTest, TaskListsGoToTheDiskWithoutTheEventLoopWaitingAndAQuitWaitsForThem)
{
    test::HeldFileWriter disk(100ms);
    // The held writer takes the place of the normal one, so the test decides when a write to the
    // disk may finish.
    Defaults slow(path, disk.writer());
    LocalStore store(slow, 20ms);
    store.saveTasks(makeTasks(1));
    // The first write must have begun before more lists are saved; otherwise they could replace
    // list 1 and the count of writes below would change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk.started() == 1; }, 5000));

    // The disk holds the first list. The event loop goes on, and later lists replace one another
    // instead of queueing behind it.
    for (int n = 2; n <= 4; ++n) {
        store.saveTasks(makeTasks(n));
        // Waits until each list has left the store, so that the replacing is done by Defaults
        // behind the held write and not by the store's own delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store.hasPendingTasks(); }, 5000));
    }
    EXPECT_EQ(disk.started(), 1);
    // Memory already holds the newest list.
    EXPECT_EQ(QJsonDocument::fromJson(slow.data(LocalStore::tasksKey).value_or(QByteArray())).array().size(), 4);
    // Must come before the quit, which waits for outstanding writes and would otherwise block on
    // the held one.
    disk.release();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    Defaults reread(path);
    EXPECT_EQ(LocalStore(reread).loadTasks(), makeTasks(4));
    // List 1 was already being written and list 4 was the newest when it finished; lists 2 and 3
    // never reached the disk.
    EXPECT_EQ(disk.written().size(), 2);
    // Shows that the writes went through because of release() above, not because the watchdog
    // stepped in.
    EXPECT_FALSE(disk.releasedByWatchdog());
}
