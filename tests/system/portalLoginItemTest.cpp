#include "system/portalLoginItem.h"
#include "platform/defaults.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// The desktop portal's Background interface as a test plays it, on a bus connection of its
// own: it answers RequestBackground on the request object the caller predicts, after the call
// has returned, as the real portal does once the user has chosen.
class FakeBackgroundPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Background")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakeBackgroundPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    uint version() const { return 1; }

    uint response = 0;
    // Whether the request ever gets its answer (the user may leave the desktop's question open).
    bool answers = true;
    bool grantAutostart = true;
    // Where a grant writes its autostart entry, as the real portal does; empty: nowhere.
    QString entryPath;
    QList<QVariantMap> requests;

public slots:
    QDBusObjectPath RequestBackground(const QString& /*parentWindow*/, const QVariantMap& options)
    {
        requests.append(options);
        QString sender = message().service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
        const bool autostart = options.value(QStringLiteral("autostart")).toBool() && grantAutostart;
        if (!entryPath.isEmpty() && response == 0) {
            QFile::remove(entryPath);
            QFile entry(entryPath);
            if (autostart && QDir().mkpath(QFileInfo(entryPath).path()) && entry.open(QIODevice::WriteOnly))
                entry.write("[Desktop Entry]\nType=Application\nName=quillmer\nExec="
                            + options.value(QStringLiteral("commandline")).toStringList().join(u' ').toUtf8() + "\n");
        }
        if (!answers)
            return QDBusObjectPath(path);
        QTimer::singleShot(50, this, [this, path, autostart] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response
                   << QVariantMap{{QStringLiteral("background"), true}, {QStringLiteral("autostart"), autostart}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

class PortalLoginItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        portalBus.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        portal = std::make_unique<FakeBackgroundPortal>(*portalBus);
        ASSERT_TRUE(portalBus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get(),
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(portalBus->registerService(serviceName));
    }

    void TearDown() override
    {
        if (portalBus) {
            portalBus->unregisterService(serviceName);
            portalBus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        }
    }

    PortalLoginItem loginItem()
    {
        return PortalLoginItem(defaults, {program}, autostartDir(), serviceName, QDBusConnection::sessionBus(),
                               std::chrono::seconds(5));
    }
    QString autostartDir() { return temp.filePath(QStringLiteral("config/autostart")); }
    void writeEntry(const QString& name, const QString& lines)
    {
        QDir().mkpath(autostartDir());
        QFile file(autostartDir() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.toUtf8());
    }

    const QString serviceName = QStringLiteral("org.quillmer.test.Portal%1").arg(QCoreApplication::applicationPid());
    const QString program = QStringLiteral("/opt/quillmer/quillmer");
    test::TempDir temp;
    Defaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    std::optional<QDBusConnection> portalBus;
    std::unique_ptr<FakeBackgroundPortal> portal;
};

TEST_F(PortalLoginItemTest, AGrantedRequestEnablesStartAtLogin)
{
    portal->entryPath = autostartDir() + QStringLiteral("/org.example.quillmer.desktop");
    PortalLoginItem login(defaults, {program}, autostartDir(), serviceName, QDBusConnection::sessionBus(),
                          std::chrono::seconds(5));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
    EXPECT_TRUE(test::await(login.registerMainApp()));
    ASSERT_EQ(portal->requests.size(), 1);
    const QVariantMap& options = portal->requests.first();
    EXPECT_TRUE(options.value(QStringLiteral("autostart")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("commandline")).toStringList(), QStringList{program});
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::enabled);

    test::await(login.unregisterMainApp());
    ASSERT_EQ(portal->requests.size(), 2);
    EXPECT_FALSE(portal->requests.last().value(QStringLiteral("autostart")).toBool());
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
}

// The grant is a thing of the past; the entry the portal wrote tells how it stands now. The user
// may remove it or switch it off in the desktop's settings; a portal that leaves nothing
// readable cannot be said to hold the grant still.
TEST_F(PortalLoginItemTest, TheStatusIsReadFromTheEntryTheGrantLeft)
{
    using Status = LoginItemService::Status;
    const QString portalEntry = autostartDir() + QStringLiteral("/org.example.quillmer.desktop");
    portal->entryPath = portalEntry;
    // Our own fallback entry and entries of other programs are not the portal's.
    writeEntry(QStringLiteral("com.vantoq.quillmer.launchatlogin.desktop"),
               QStringLiteral("[Desktop Entry]\nType=Application\nExec=\"") + program + QStringLiteral("\"\n"));
    writeEntry(QStringLiteral("other.desktop"), QStringLiteral("[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n"));
    PortalLoginItem login = loginItem();

    ASSERT_TRUE(test::await(login.registerMainApp()));
    EXPECT_EQ(test::await(login.status()), Status::enabled);
    QFile::remove(portalEntry);
    EXPECT_EQ(test::await(login.status()), Status::notRegistered);

    ASSERT_TRUE(test::await(login.registerMainApp()));
    EXPECT_EQ(test::await(login.status()), Status::enabled);
    QFile entry(portalEntry);
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("X-GNOME-Autostart-enabled=false\n");
    entry.close();
    EXPECT_EQ(test::await(login.status()), Status::notRegistered);

    QFile::remove(portalEntry);
    portal->entryPath.clear();
    ASSERT_TRUE(test::await(login.registerMainApp()));
    EXPECT_EQ(test::await(login.status()), Status::unverifiable);
}

// The item going while the desktop's question is still open ends the request at once: nothing
// stays suspended waiting for an answer addressed to the item.
TEST_F(PortalLoginItemTest, AnItemThatGoesWhileTheQuestionIsOpenEndsItsRequest)
{
    portal->answers = false;
    auto login = std::make_unique<PortalLoginItem>(defaults, QStringList{program}, autostartDir(), serviceName,
                                                   QDBusConnection::sessionBus(), std::chrono::hours(1));
    QCoro::Task<bool> registering = login->registerMainApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->requests.size() == 1; }, 10000));
    // Time for the request's handle to come back, so the item waits for the answer itself.
    QTest::qWait(300);
    ASSERT_FALSE(registering.isReady());
    login.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return registering.isReady(); }, 10000));
}

TEST_F(PortalLoginItemTest, ARefusalIsNoRegistration)
{
    PortalLoginItem login = loginItem();
    portal->response = 1; // the user declined
    EXPECT_FALSE(test::await(login.registerMainApp()));
    portal->response = 0;
    portal->grantAutostart = false; // background allowed, autostart not
    EXPECT_FALSE(test::await(login.registerMainApp()));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
}

TEST_F(PortalLoginItemTest, WithoutAPortalThereIsNoRegistration)
{
    PortalLoginItem login(defaults, {program}, autostartDir(), QStringLiteral("org.quillmer.test.NoPortalHere"),
                          QDBusConnection::sessionBus(), std::chrono::seconds(5));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notFound);
    EXPECT_FALSE(test::await(login.registerMainApp()));
}

} // namespace
} // namespace quillmer

#include "portalLoginItemTest.moc"
