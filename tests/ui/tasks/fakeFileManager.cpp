/*
 * Stands in for the desktop's file manager over a real D-Bus round trip. The constructor exports
 * the object and queues for the service name, so a test waits for waitForName() before it triggers
 * a call. ShowItems then records the call and parks its message, and answer() replies to the
 * parked messages in order of arrival.
 */
#include "fakeFileManager.h"

#include <QDBusConnectionInterface>
#include <QTest>
#include <QUuid>

namespace quillmer::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

FakeFileManager::FakeFileManager()
    : m_connectionName(QStringLiteral("fake-file-manager-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    if (!m_bus->isConnected())
        return;
    m_bus->registerObject(objectPath, this, QDBusConnection::ExportAllSlots);
    m_bus->interface()->registerService(serviceName, QDBusConnectionInterface::QueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
}

FakeFileManager::~FakeFileManager()
{
    if (m_bus->isConnected()) {
        m_bus->interface()->unregisterService(serviceName);
        m_bus->unregisterObject(objectPath);
    }
    // The handle goes first: Qt keeps a connection open while a QDBusConnection still refers to
    // it.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeFileManager::waitForName(int timeoutMs)
{
    if (!m_bus->isConnected())
        return false;
    // A queued registration may be granted late, so the name's current owner is compared with this
    // connection's own unique name.
    return QTest::qWaitFor(
        [this] { return m_bus->interface()->serviceOwner(serviceName).value() == m_bus->baseService(); }, timeoutMs);
}

void FakeFileManager::answer(bool succeed)
{
    if (unanswered.isEmpty())
        return;
    const QDBusMessage call = unanswered.takeFirst();
    m_bus->send(succeed ? call.createReply()
                        : call.createErrorReply(QDBusError::Failed, QStringLiteral("cannot show the items")));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&, const QDBusMessage& message)
{
    // Without this Qt would send an empty reply as soon as the slot returns.
    message.setDelayedReply(true);
    shownItems.append(uris);
    unanswered.append(message);
}

} // namespace quillmer::test
