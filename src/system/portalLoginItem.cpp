#include "system/portalLoginItem.h"

#include "platform/defaults.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

namespace quillmer {
namespace {

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString backgroundInterface = QStringLiteral("org.freedesktop.portal.Background");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString grantedKey = QStringLiteral("launchAtLoginPortal");

// Waits for a D-Bus call's reply in a local event loop, so the GUI keeps painting and a
// service in this process can answer.
QDBusMessage waitForReply(const QDBusPendingCall& call, std::chrono::milliseconds timeout)
{
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return watcher.isFinished() ? watcher.reply() : QDBusMessage();
}

} // namespace

PortalLoginItem::PortalLoginItem(Defaults& defaults, QStringList commandLine, QString service,
    QDBusConnection bus, std::chrono::milliseconds answerTimeout)
    : m_defaults(defaults)
    , m_commandLine(std::move(commandLine))
    , m_service(std::move(service))
    , m_bus(std::move(bus))
    , m_answerTimeout(answerTimeout)
{
}

bool PortalLoginItem::portalAnswers() const
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, desktopPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << backgroundInterface << QStringLiteral("version");
    const QDBusMessage reply = waitForReply(m_bus.asyncCall(get, 3000), std::chrono::seconds(4));
    return reply.type() == QDBusMessage::ReplyMessage;
}

LoginItemService::Status PortalLoginItem::status() const
{
    if (!portalAnswers())
        return Status::notFound;
    return m_defaults.boolean(grantedKey).value_or(false) ? Status::enabled : Status::notRegistered;
}

bool PortalLoginItem::registerMainApp()
{
    const std::optional<QVariantMap> results = requestBackground(true);
    const bool granted = results && results->value(QStringLiteral("autostart")).toBool();
    if (granted)
        m_defaults.setBoolean(grantedKey, true);
    return granted;
}

void PortalLoginItem::unregisterMainApp()
{
    requestBackground(false);
    m_defaults.remove(grantedKey);
}

void PortalLoginItem::onResponse(uint response, const QVariantMap& results)
{
    m_answer = std::make_pair(response, results);
    emit answered();
}

std::optional<QVariantMap> PortalLoginItem::requestBackground(bool autostart)
{
    if (!m_bus.isConnected())
        return std::nullopt;
    // The portal names the request object after our bus name and the token; listening there
    // before asking means an answer that comes at once is not missed.
    const QString token = QStringLiteral("quillmer_") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = m_bus.baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    const QString expectedPath = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
    m_answer.reset();
    const char* slot = SLOT(onResponse(uint, QVariantMap));
    m_bus.connect(m_service, expectedPath, requestInterface, QStringLiteral("Response"), this, slot);

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("reason"), QStringLiteral("登录时启动 quillmer"));
    options.insert(QStringLiteral("autostart"), autostart);
    options.insert(QStringLiteral("commandline"), m_commandLine);
    options.insert(QStringLiteral("dbus-activatable"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, desktopPath, backgroundInterface,
        QStringLiteral("RequestBackground"));
    call << QString() << options;
    const QDBusMessage reply = waitForReply(m_bus.asyncCall(call, int(m_answerTimeout.count())), m_answerTimeout);

    QString requestPath = expectedPath;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        requestPath = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (requestPath != expectedPath)
        m_bus.connect(m_service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);
    if (reply.type() == QDBusMessage::ReplyMessage && !m_answer) {
        QEventLoop loop;
        QObject::connect(this, &PortalLoginItem::answered, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_answerTimeout, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_bus.disconnect(m_service, expectedPath, requestInterface, QStringLiteral("Response"), this, slot);
    if (requestPath != expectedPath)
        m_bus.disconnect(m_service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);

    // Response 0 is a grant; 1 the user declined, 2 anything else.
    if (!m_answer || m_answer->first != 0)
        return std::nullopt;
    return m_answer->second;
}

} // namespace quillmer
