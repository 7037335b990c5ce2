/*
 * Puts a recording notification service on the session bus. The constructor exports the object and
 * queues for the name, waitForName tells when this connection owns it, and incoming calls then
 * reach the slots, which keep them for the test to read.
 */
#include "support/fakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QTest>
#include <QUuid>

namespace quillmer::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// The UUID gives each server its own connection, as connectToBus reuses one already open under the
// same name.
FakeNotificationServer::FakeNotificationServer()
    : m_connectionName(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    if (!m_bus->isConnected())
        return;
    m_bus->registerObject(objectPath, this, QDBusConnection::ExportAllSlots);
    // Comes after the export, so whoever finds the name finds the object too.
    m_bus->interface()->registerService(serviceName, QDBusConnectionInterface::QueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_bus->isConnected()) {
        m_bus->interface()->unregisterService(serviceName);
        m_bus->unregisterObject(objectPath);
    }
    // Our handle goes first, since a live one would keep the connection open.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::waitForName(int timeoutMs)
{
    if (!m_bus->isConnected())
        return false;
    return QTest::qWaitFor(
        [this] { return m_bus->interface()->serviceOwner(serviceName).value() == m_bus->baseService(); }, timeoutMs);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    ++capabilityQuestions;
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // The first id is 1, as 0 is not valid; a replacement also gets a new id.
    return uint(calls.size());
}

} // namespace quillmer::test
