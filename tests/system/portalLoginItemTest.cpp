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
    bool grantAutostart = true;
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

    const QString serviceName = QStringLiteral("org.quillmer.test.Portal%1").arg(QCoreApplication::applicationPid());
    test::TempDir temp;
    Defaults defaults{temp.filePath(QStringLiteral("defaults.json"))};
    std::optional<QDBusConnection> portalBus;
    std::unique_ptr<FakeBackgroundPortal> portal;
};

TEST_F(PortalLoginItemTest, AGrantedRequestEnablesStartAtLogin)
{
    PortalLoginItem login(defaults, {QStringLiteral("/opt/quillmer/quillmer")}, serviceName,
                          QDBusConnection::sessionBus(), std::chrono::seconds(5));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
    EXPECT_TRUE(test::await(login.registerMainApp()));
    ASSERT_EQ(portal->requests.size(), 1);
    const QVariantMap& options = portal->requests.first();
    EXPECT_TRUE(options.value(QStringLiteral("autostart")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("commandline")).toStringList(),
              QStringList{QStringLiteral("/opt/quillmer/quillmer")});
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::enabled);

    test::await(login.unregisterMainApp());
    ASSERT_EQ(portal->requests.size(), 2);
    EXPECT_FALSE(portal->requests.last().value(QStringLiteral("autostart")).toBool());
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
}

TEST_F(PortalLoginItemTest, ARefusalIsNoRegistration)
{
    PortalLoginItem login(defaults, {QStringLiteral("/opt/quillmer/quillmer")}, serviceName,
                          QDBusConnection::sessionBus(), std::chrono::seconds(5));
    portal->response = 1; // the user declined
    EXPECT_FALSE(test::await(login.registerMainApp()));
    portal->response = 0;
    portal->grantAutostart = false; // background allowed, autostart not
    EXPECT_FALSE(test::await(login.registerMainApp()));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notRegistered);
}

TEST_F(PortalLoginItemTest, WithoutAPortalThereIsNoRegistration)
{
    PortalLoginItem login(defaults, {QStringLiteral("/opt/quillmer/quillmer")},
                          QStringLiteral("org.quillmer.test.NoPortalHere"), QDBusConnection::sessionBus(),
                          std::chrono::seconds(5));
    EXPECT_EQ(test::await(login.status()), LoginItemService::Status::notFound);
    EXPECT_FALSE(test::await(login.registerMainApp()));
}

} // namespace
} // namespace quillmer

#include "portalLoginItemTest.moc"
