#include "platform/secretService.h"

#include <QProcess>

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
    SecretService::remove(kService, account);

    EXPECT_EQ(SecretService::read(kService, account).status, Status::notFound);
    ASSERT_EQ(SecretService::write(kService, account, "first"), Status::ok);
    const QByteArray cjk = QStringLiteral("令牌：访问 🔑").toUtf8();
    ASSERT_EQ(SecretService::write(kService, account, cjk), Status::ok);

    const auto read = SecretService::read(kService, account);
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.value, cjk);

    EXPECT_EQ(SecretService::remove(kService, account), Status::ok);
    EXPECT_EQ(SecretService::read(kService, account).status, Status::notFound);
    EXPECT_EQ(SecretService::remove(kService, account), Status::ok);
}

TEST(SecretService, KeepsArbitraryBytesAndAccountsApart)
{
    const QString a = QStringLiteral("bytes-a");
    const QString b = QStringLiteral("bytes-b");
    static const char raw[] = "\xff\xfe\x00\x01 not utf-8";
    const QByteArray binary(raw, sizeof raw - 1);
    ASSERT_EQ(SecretService::write(kService, a, binary), Status::ok);
    ASSERT_EQ(SecretService::write(kService, b, QByteArray()), Status::ok);

    EXPECT_EQ(SecretService::read(kService, a).value, binary);
    const auto empty = SecretService::read(kService, b);
    EXPECT_EQ(empty.status, Status::ok);
    EXPECT_EQ(empty.value, QByteArray());
    EXPECT_EQ(SecretService::read(QStringLiteral("com.vantoq.quillmer.test.other"), a).status,
              Status::notFound);

    SecretService::remove(kService, a);
    SecretService::remove(kService, b);
}

TEST(SecretService, WithoutASessionBusEveryCallReportsUnavailable)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/quillmer-test-bus"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(QUILLMER_SECRET_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30'000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "unavailable unavailable unavailable");
}
