#include "platform/defaults.h"

#include "base/poolShutdown.h"
#include "support/heldFileWriter.h"
#include "support/tempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

using namespace quillmer;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until `done` holds or ten seconds have passed; whether it holds.
bool eventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(Defaults, EveryKindSurvivesARestartExactly)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    {
        Defaults d(path);
        d.setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://例子.cn/\"q\"\n"));
        d.setString(QStringLiteral("empty"), QString());
        d.setBoolean(QStringLiteral("privacyMode"), true);
        d.setInteger(QStringLiteral("max"), std::numeric_limits<qint64>::max());
        d.setInteger(QStringLiteral("min"), std::numeric_limits<qint64>::min());
        d.setNumber(QStringLiteral("ratio"), 0.1);
        d.setNumber(QStringLiteral("whole"), 3.0);
        d.setData(QStringLiteral("folders"), allBytes);
        d.setData(QStringLiteral("none"), QByteArray());
        EXPECT_TRUE(d.waitForWrites());
    }
    const Defaults d(path);
    EXPECT_EQ(d.string(QStringLiteral("apiBaseURL")), QStringLiteral("https://例子.cn/\"q\"\n"));
    EXPECT_EQ(d.string(QStringLiteral("empty")), QString());
    EXPECT_EQ(d.boolean(QStringLiteral("privacyMode")), true);
    EXPECT_EQ(d.integer(QStringLiteral("max")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(d.integer(QStringLiteral("min")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(d.number(QStringLiteral("ratio")), 0.1);
    EXPECT_EQ(d.number(QStringLiteral("whole")), 3.0);
    EXPECT_EQ(d.data(QStringLiteral("folders")), allBytes);
    EXPECT_EQ(d.data(QStringLiteral("none")), QByteArray());
}

TEST(Defaults, AValueOfAnotherKindReadsAsAbsent)
{
    test::TempDir dir;
    Defaults d(dir.filePath(QStringLiteral("defaults.json")));
    d.setString(QStringLiteral("folders"), QStringLiteral("[]"));
    d.setInteger(QStringLiteral("count"), 1);
    d.setNumber(QStringLiteral("ratio"), 1.0);

    EXPECT_FALSE(d.data(QStringLiteral("folders")));
    EXPECT_FALSE(d.number(QStringLiteral("count")));
    EXPECT_FALSE(d.integer(QStringLiteral("ratio")));
    EXPECT_FALSE(d.boolean(QStringLiteral("count")));
    EXPECT_FALSE(d.string(QStringLiteral("missing")));
    EXPECT_TRUE(d.value(QStringLiteral("folders")));
}

TEST(Defaults, RemoveDropsTheKeyFromTheFile)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        Defaults d(path);
        d.setString(QStringLiteral("account"), QStringLiteral("a"));
        d.setString(QStringLiteral("keep"), QStringLiteral("k"));
        d.remove(QStringLiteral("account"));
        d.remove(QStringLiteral("never-set"));
        EXPECT_FALSE(d.value(QStringLiteral("account")));
    }
    const Defaults d(path);
    EXPECT_FALSE(d.value(QStringLiteral("account")));
    EXPECT_EQ(d.string(QStringLiteral("keep")), QStringLiteral("k"));
}

TEST(Defaults, AFileThatIsNotJsonIsMovedAsideBeforeTheFirstWrite)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("defaults.json"), "{\"half\": {\"string\": \"cut");
    Defaults d(path);
    EXPECT_FALSE(d.value(QStringLiteral("half")));
    d.setBoolean(QStringLiteral("fresh"), true);
    ASSERT_TRUE(d.waitForWrites());

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(aside.first())), "{\"half\": {\"string\": \"cut");
    EXPECT_EQ(Defaults(path).boolean(QStringLiteral("fresh")), true);
}

TEST(Defaults, EntriesOfAnUnknownFormReadAsAbsentAndSurviveOtherWrites)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("defaults.json"), R"({
        "future": {"date": 12345},
        "wrongType": {"bool": "yes"},
        "fraction": {"integer": 1.5},
        "badBase64": {"data": "***"},
        "ok": {"string": "x"}
    })");
    Defaults d(path);
    for (const char* key : {"future", "wrongType", "fraction", "badBase64"})
        EXPECT_FALSE(d.value(QString::fromLatin1(key))) << key;
    EXPECT_EQ(d.string(QStringLiteral("ok")), QStringLiteral("x"));

    d.setBoolean(QStringLiteral("other"), false);
    ASSERT_TRUE(d.waitForWrites());
    const QJsonObject written = QJsonDocument::fromJson(readFile(path)).object();
    EXPECT_EQ(written.value(QStringLiteral("future")).toObject().value(QStringLiteral("date")).toInt(), 12345);
    EXPECT_EQ(written.value(QStringLiteral("wrongType")).toObject().value(QStringLiteral("bool")).toString(),
              QStringLiteral("yes"));
    EXPECT_EQ(written.size(), 6);
}

TEST(Defaults, AValueWhoseWriteFailedGoesOutWithTheNextWrite)
{
    test::TempDir dir;
    // A plain file where the settings folder should be makes every write fail (also for root).
    const QString blocker = dir.write(QStringLiteral("quillmer"), "not a folder");
    const QString path = dir.filePath(QStringLiteral("quillmer/defaults.json"));
    Defaults d(path);
    d.setString(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_FALSE(d.waitForWrites());
    EXPECT_EQ(d.string(QStringLiteral("a")), QStringLiteral("1"));

    QFile::remove(blocker);
    d.setBoolean(QStringLiteral("b"), true);
    EXPECT_TRUE(d.waitForWrites());
    const Defaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(reread.boolean(QStringLiteral("b")), true);
}

// A write that failed and is followed by no other (the retry is the event loop's, which no
// longer runs): the quit's end of the writer tries it once more, and the values are on disk when
// the disk answers by then.
TEST(Defaults, AValueWhoseWriteFailedIsWrittenAtTheQuitOnceTheDiskAnswers)
{
    test::TempDir dir;
    const QString blocker = dir.write(QStringLiteral("quillmer"), "not a folder");
    const QString path = dir.filePath(QStringLiteral("quillmer/defaults.json"));
    {
        Defaults d(path);
        d.setString(QStringLiteral("a"), QStringLiteral("1"));
        EXPECT_FALSE(d.waitForWrites());
        ASSERT_TRUE(QFile::remove(blocker));
        // The quit begins; the object goes, ending its writer.
        PoolShutdown::beginQuit(std::chrono::milliseconds(1200));
    }
    EXPECT_FALSE(PoolShutdown::leftRunning());
    PoolShutdown::forgetQuit();
    EXPECT_EQ(Defaults(path).string(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(Defaults, ABackgroundValueIsMadeAndWrittenOnTheWriterThreadWhileTheCallerGoesOn)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    test::HeldFileWriter disk;
    Defaults d(path, disk.writer());
    std::atomic<std::thread::id> madeOn;
    d.setDataInBackground(QStringLiteral("tasks"), [&madeOn] {
        madeOn = std::this_thread::get_id();
        return QByteArray("1");
    });
    ASSERT_TRUE(disk.waitUntilStarted(1));
    EXPECT_NE(madeOn.load(), std::this_thread::get_id());

    // The disk holds the first write; newer values neither wait for it nor queue up behind it.
    for (int i = 2; i <= 5; ++i)
        d.setDataInBackground(QStringLiteral("tasks"), [i] { return QByteArray::number(i); });
    EXPECT_EQ(d.data(QStringLiteral("tasks")), QByteArray("5"));
    EXPECT_EQ(disk.started(), 1);
    disk.release();
    EXPECT_TRUE(d.waitForWrites());
    EXPECT_FALSE(disk.releasedByWatchdog());

    ASSERT_EQ(disk.written().size(), 2); // the first and the newest; 2 to 4 were replaced
    EXPECT_EQ(Defaults(path).data(QStringLiteral("tasks")), QByteArray("5"));
}

TEST(Defaults, WritesFromBothPathsReachTheDiskInTheOrderTheyWereMade)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    test::HeldFileWriter disk(std::chrono::milliseconds(2));
    disk.release();
    {
        Defaults d(path, disk.writer());
        for (int i = 1; i <= 40; ++i) {
            d.setDataInBackground(QStringLiteral("n"), [i] { return QByteArray::number(i); });
            if (i % 5 == 0)
                d.setInteger(QStringLiteral("m"), i);
        }
    } // destroying it finishes the last background write
    qint64 lastN = 0;
    qint64 lastM = 0;
    for (const QByteArray& file : disk.written()) {
        const QJsonObject o = QJsonDocument::fromJson(file).object();
        const qint64 n =
            QByteArray::fromBase64(
                o.value(QStringLiteral("n")).toObject().value(QStringLiteral("data")).toString().toLatin1())
                .toLongLong();
        const qint64 m = o.value(QStringLiteral("m")).toObject().value(QStringLiteral("integer")).toInteger();
        EXPECT_GE(n, lastN);
        EXPECT_GE(m, lastM);
        // A setter's write carries every background value set before it.
        EXPECT_GE(n, m);
        lastN = n;
        lastM = m;
    }
    const Defaults reread(path);
    EXPECT_EQ(reread.data(QStringLiteral("n")), QByteArray("40"));
    EXPECT_EQ(reread.integer(QStringLiteral("m")), 40);
}

TEST(Defaults, AReaderNeverSeesHalfAFileWhileBackgroundWritesReplaceIt)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults d(path);
    d.setString(QStringLiteral("account"), QStringLiteral("zhang"));
    ASSERT_TRUE(d.waitForWrites());
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!stop) {
            const QJsonObject o = QJsonDocument::fromJson(readFile(path)).object();
            if (o.value(QStringLiteral("account")).toObject().value(QStringLiteral("string")).toString() != u"zhang")
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 30; ++i) {
        d.setDataInBackground(QStringLiteral("tasks"), [i] { return QByteArray(256 * 1024, char('a' + i % 26)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_TRUE(d.waitForWrites());
    stop = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Defaults(path).data(QStringLiteral("tasks")), QByteArray(256 * 1024, char('a' + 29 % 26)));
}

TEST(Defaults, ABackgroundWriteThatFailsIsReportedAndItsValueGoesOutWithTheNextWrite)
{
    test::TempDir dir;
    const QString blocker = dir.write(QStringLiteral("quillmer"), "not a folder");
    const QString path = dir.filePath(QStringLiteral("quillmer/defaults.json"));
    Defaults d(path);
    d.setDataInBackground(QStringLiteral("tasks"), [] { return QByteArray("[1]"); });
    EXPECT_FALSE(d.waitForWrites());
    EXPECT_EQ(d.data(QStringLiteral("tasks")), QByteArray("[1]"));

    QFile::remove(blocker);
    d.setBoolean(QStringLiteral("b"), true);
    EXPECT_TRUE(d.waitForWrites());
    EXPECT_EQ(Defaults(path).data(QStringLiteral("tasks")), QByteArray("[1]"));
}

// Settings are set from the GUI thread: no setter waits for the disk, however slow it is, and the
// file still receives every value in the order set.
TEST(Defaults, SettersNeverWaitForTheDisk)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    test::HeldFileWriter disk;
    Defaults d(path, disk.writer());
    d.setString(QStringLiteral("account"), QStringLiteral("zhang"));
    ASSERT_TRUE(disk.waitUntilStarted(1));
    // The disk holds the first write; none of these wait behind it.
    d.setInteger(QStringLiteral("limit"), 4);
    d.setBoolean(QStringLiteral("privacyMode"), true);
    d.remove(QStringLiteral("account"));
    d.setData(QStringLiteral("profile"), QByteArray("{}"));
    EXPECT_EQ(disk.started(), 1);
    EXPECT_FALSE(d.value(QStringLiteral("account")));
    EXPECT_EQ(d.integer(QStringLiteral("limit")), 4);

    disk.release();
    EXPECT_TRUE(d.waitForWrites());
    EXPECT_FALSE(disk.releasedByWatchdog());
    ASSERT_EQ(disk.written().size(), 2); // the first and the newest; the others were replaced
    const Defaults reread(path);
    EXPECT_FALSE(reread.value(QStringLiteral("account")));
    EXPECT_EQ(reread.integer(QStringLiteral("limit")), 4);
    EXPECT_EQ(reread.boolean(QStringLiteral("privacyMode")), true);
    EXPECT_EQ(reread.data(QStringLiteral("profile")), QByteArray("{}"));
}

// A read-only home or a folder that is not one: the trouble is announced once, with the file's
// path, the writes are tried again by themselves, and the values set meanwhile reach the file
// once it can be written, without anything else being set.
TEST(Defaults, SettingsThatCannotBeWrittenAreAnnouncedOnceAndWrittenWhenTheyCanBe)
{
    test::TempDir dir;
    // A plain file where the settings folder should be makes every write fail (also for root).
    const QString blocker = dir.write(QStringLiteral("quillmer"), "not a folder");
    const QString path = dir.filePath(QStringLiteral("quillmer/defaults.json"));
    Defaults d(path, {}, std::chrono::milliseconds(20));
    int announced = 0;
    QObject::connect(&d, &Defaults::saveTroubleChanged, [&] { ++announced; });
    d.setString(QStringLiteral("account"), QStringLiteral("zhang"));
    d.setInteger(QStringLiteral("limit"), 4);
    ASSERT_TRUE(eventsUntil([&] { return d.saveTrouble().has_value(); }));
    EXPECT_EQ(d.saveTrouble()->path, path);
    EXPECT_FALSE(d.saveTrouble()->unreadable);
    EXPECT_FALSE(d.saveTrouble()->reason.isEmpty());

    // Retries keep failing for a while: that is no news.
    d.remove(QStringLiteral("limit"));
    QDeadlineTimer failingFor(300);
    while (!failingFor.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(announced, 1);

    QFile::remove(blocker);
    ASSERT_TRUE(eventsUntil([&] { return !d.saveTrouble(); }));
    EXPECT_EQ(announced, 2);
    const Defaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("account")), QStringLiteral("zhang"));
    EXPECT_FALSE(reread.value(QStringLiteral("limit")));
}

// A settings file that cannot be read is never overwritten; once it can be read again, what it
// holds is kept under the changes made meanwhile (values set and removed), and all of it is
// written.
TEST(Defaults, AFileThatCannotBeReadIsReadAgainAndTheChangesMeanwhileGoOverIt)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // A folder in the file's place cannot be read as one (also for root).
    ASSERT_TRUE(QDir().mkpath(path));
    Defaults d(path, {}, std::chrono::milliseconds(20));
    ASSERT_TRUE(d.saveTrouble());
    EXPECT_TRUE(d.saveTrouble()->unreadable);
    EXPECT_EQ(d.saveTrouble()->path, path);
    d.setString(QStringLiteral("apiBaseURL"), QStringLiteral("https://new"));
    d.remove(QStringLiteral("account"));
    EXPECT_FALSE(d.waitForWrites());

    ASSERT_TRUE(QDir().rmdir(path));
    dir.write(QStringLiteral("defaults.json"), R"({"apiBaseURL": {"string": "https://old"},
        "account": {"data": "e30="}, "privacyMode": {"bool": true}})");
    ASSERT_TRUE(eventsUntil([&] { return !d.saveTrouble(); }));
    EXPECT_EQ(d.boolean(QStringLiteral("privacyMode")), true);
    const Defaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("apiBaseURL")), QStringLiteral("https://new"));
    EXPECT_FALSE(reread.value(QStringLiteral("account")));
    EXPECT_EQ(reread.boolean(QStringLiteral("privacyMode")), true);
}
