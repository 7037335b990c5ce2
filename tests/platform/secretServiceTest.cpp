/*
 * Exercises SecretService's write, read and remove and checks both the status and the exact bytes
 * that come back. Three tests call it in this process through test::await; they share one service
 * name and keep apart by account. The two that need a missing bus or a locked keyring start the
 * QUILLMER_SECRET_PROBE program in a changed environment and compare the words it prints. Items
 * live in the keyring beyond a test's end, so the tests in this process remove what they wrote.
 */
#include "platform/secretService.h"

#include "support/awaitTask.h"
#include "support/tempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace quillmer;
using Status = SecretService::Status;

namespace {

const QString kService = QStringLiteral("com.vantoq.quillmer.test");

} // namespace

// Runs against the session's real Secret Service (scripts/test starts an unlocked gnome-keyring).
TEST(SecretService, WritesReplacesReadsAndRemovesAnItem)
{
    const QString account = QStringLiteral("round-trip");
    // An ASSERT that fails further down returns before the last removals and leaves the item
    // behind. Clearing it first lets the notFound check hold on the next run too.
    test::await(SecretService::remove(kService, account));

    EXPECT_EQ(test::await(SecretService::read(kService, account)).status, Status::notFound);
    ASSERT_EQ(test::await(SecretService::write(kService, account, "first")), Status::ok);
    // Goes to the account that already holds "first", so the read below shows that a second write
    // replaces the value. The text mixes three-byte and four-byte UTF-8 sequences.
    const QByteArray cjk = QStringLiteral("令牌：访问 🔑").toUtf8();
    ASSERT_EQ(test::await(SecretService::write(kService, account, cjk)), Status::ok);

    const auto read = test::await(SecretService::read(kService, account));
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.value, cjk);

    EXPECT_EQ(test::await(SecretService::remove(kService, account)), Status::ok);
    EXPECT_EQ(test::await(SecretService::read(kService, account)).status, Status::notFound);
    // Removing an item that is already gone counts as ok, not notFound, so a cleanup may run
    // without knowing whether there is anything to remove.
    EXPECT_EQ(test::await(SecretService::remove(kService, account)), Status::ok);
}

TEST(SecretService, KeepsArbitraryBytesAndAccountsApart)
{
    const QString a = QStringLiteral("bytes-a");
    const QString b = QStringLiteral("bytes-b");
    static const char raw[] = "\xff\xfe\x00\x01 not utf-8";
    // sizeof counts the literal's closing zero, so one less gives 14 bytes: four escaped ones and
    // ten of text. The explicit length carries the zero byte at index 2, where a C string would
    // end.
    const QByteArray binary(raw, sizeof raw - 1);
    ASSERT_EQ(test::await(SecretService::write(kService, a, binary)), Status::ok);
    // An empty value is still a stored item: its read must give ok with no bytes, where a missing
    // item gives notFound.
    ASSERT_EQ(test::await(SecretService::write(kService, b, QByteArray())), Status::ok);

    EXPECT_EQ(test::await(SecretService::read(kService, a)).value, binary);
    const auto empty = test::await(SecretService::read(kService, b));
    EXPECT_EQ(empty.status, Status::ok);
    EXPECT_EQ(empty.value, QByteArray());
    // Account a is still stored at this point, so notFound can only come from the other service
    // name: an item is found by service and account together.
    EXPECT_EQ(test::await(SecretService::read(QStringLiteral("com.vantoq.quillmer.test.other"), a)).status,
              Status::notFound);

    test::await(SecretService::remove(kService, a));
    test::await(SecretService::remove(kService, b));
}

TEST(SecretService, WithoutASessionBusEveryCallReportsUnavailable)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No socket exists at this path, so connecting to the bus fails. The variable is changed for
    // the child process alone; the other tests keep their bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quillmer-test-bus"));
    probe.setProcessEnvironment(env);
    // Without arguments the probe makes its three default calls, write, read and remove, which
    // gives the three words expected below.
    probe.start(QStringLiteral(QUILLMER_SECRET_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30'000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    // The probe returns 0 even when its calls fail, and 2 for a call name it does not know. The
    // outcomes themselves are only in its output.
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "unavailable unavailable unavailable");
}

// A keyring that is locked (and cannot ask for its password) hides its items and refuses to store:
// a stored item reads as missing and a write is not reported as stored.
TEST(SecretService, ALockedKeyringStoresNothingAndReadsAsEmpty)
{
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "dbus-send"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    // A session bus and keyring of its own, in a home of its own: the keyring of the running
    // tests stays untouched.
    test::TempDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The XDG rules want the runtime folder open to its owner alone, while mkpath leaves the mode
    // to the umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Set as well as HOME, because values inherited from the session would take precedence over
    // the defaults below HOME and lead back to the user's own folders.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));

    // The first write shows that the keyring works while unlocked, so the later refusal comes from
    // the lock. With --print-reply dbus-send waits for the answer, so Lock is done before the
    // second probe starts. The other tools' output is discarded, which leaves only the probe's
    // lines to compare.
    const QString script = QStringLiteral(R"(
        echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
        "$1" write
        dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
            org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
        "$1" read write
    )");
    QProcess session;
    session.setProcessEnvironment(env);
    // sh -c takes the first word after the script as $0, so the second "sh" only fills that place
    // and the probe's path arrives as $1.
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                   QStringLiteral(QUILLMER_SECRET_PROBE)});
    ASSERT_TRUE(session.waitForFinished(30'000));
    // One line for each run of the probe: "ok" from the write before the lock, then "notFound
    // failed" from the read and write after it.
    EXPECT_EQ(session.readAllStandardOutput(), "ok\nnotFound failed\n");
}

// A call started from an event handled while another call waits (a timer, a network reply) neither
// deadlocks nor mixes up the two answers: each gets its own.
TEST(SecretService, ACallMadeWhileAnotherWaitsGetsItsOwnAnswer)
{
    const QString outer = QStringLiteral("nested-outer");
    const QString inner = QStringLiteral("nested-inner");
    ASSERT_EQ(test::await(SecretService::write(kService, outer, "outer value")), Status::ok);
    test::await(SecretService::remove(kService, inner));

    // Stays empty until the inner write has finished, so a call that never completed cannot pass
    // for one with a status.
    std::optional<Status> innerWrite;
    SecretService::ReadResult innerRead;
    // The captures live in the lambda object, not in the coroutine's frame, so innerCalls has to
    // outlive the task it returns. As a named local it lasts until the task has been awaited
    // below.
    const auto innerCalls = [&]() -> QCoro::Task<> {
        const QByteArray value("inner value");
        innerWrite = co_await SecretService::write(kService, inner, value);
        innerRead = co_await SecretService::read(kService, inner);
    };
    std::optional<QCoro::Task<>> innerTask;
    // A zero timer fires only when events are next processed, which is during the wait for the
    // outer read. That starts the inner write while the outer call is still open.
    QTimer::singleShot(0, [&] { innerTask.emplace(innerCalls()); });
    const auto outerRead = test::await(SecretService::read(kService, outer));
    // Proves that the calls really overlapped: had the timer not fired during the outer read,
    // there would be no task to await and nothing tested.
    ASSERT_TRUE(innerTask);
    test::await(std::move(*innerTask));

    EXPECT_EQ(outerRead.status, Status::ok);
    EXPECT_EQ(outerRead.value, "outer value");
    EXPECT_EQ(innerWrite, Status::ok);
    EXPECT_EQ(innerRead.status, Status::ok);
    EXPECT_EQ(innerRead.value, "inner value");

    test::await(SecretService::remove(kService, outer));
    test::await(SecretService::remove(kService, inner));
}
