/*
 * Asks the desktop portal over D-Bus to start the client at login, and later judges whether that
 * still holds. A request gets two answers: a method reply naming the request object, then a
 * Response signal that is stored in m_answer and wakes the waiting coroutine. A grant is recorded
 * in the defaults; from then on the status is read from the autostart entry found on disk, whose
 * path is remembered as well. The object may be destroyed while a coroutine is suspended, so
 * members are touched after a wait only once a QPointer shows it is still there.
 */
#include "system/portalLoginItem.h"

#include "base/ownerBoundWait.h"
#include "platform/defaults.h"
#include "platform/mountWork.h"
#include "system/autostartEntry.h"
#include "system/launchAtLogin.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QUuid>

#include <QCoroSignal>

#include <memory>

namespace quillmer {
namespace {

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString backgroundInterface = QStringLiteral("org.freedesktop.portal.Background");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The first key records that the portal granted autostart, the second the path of the entry seen
// since. The second may be missing while the first is set, until a status read finds an entry.
const QString grantedKey = QStringLiteral("launchAtLoginPortal");
const QString entryKey = QStringLiteral("launchAtLoginPortalEntry");

// Awaits a D-Bus call's reply for at most `timeout`; an empty message when none came.
QCoro::Task<QDBusMessage> awaitReply(QDBusPendingCall call, std::chrono::milliseconds timeout)
{
    const auto watcher = std::make_unique<QDBusPendingCallWatcher>(call);
    if (!watcher->isFinished()) {
        QCoro::Task<std::optional<QDBusPendingCallWatcher*>> finished = qCoro(
            watcher.get(), &QDBusPendingCallWatcher::finished, timeout);
        co_await std::move(finished);
    }
    // A default message has the type InvalidMessage, so callers that test for ReplyMessage treat a
    // timeout just like an error reply.
    co_return watcher->isFinished() ? watcher->reply() : QDBusMessage();
}

} // namespace

PortalLoginItem::PortalLoginItem(Defaults& defaults, QStringList commandLine, QString autostartDir, QString service,
                                 QDBusConnection bus, std::chrono::milliseconds answerTimeout)
    : m_defaults(defaults)
    , m_commandLine(std::move(commandLine))
    , m_autostartDir(std::move(autostartDir))
    , m_service(std::move(service))
    , m_bus(std::move(bus))
    , m_answerTimeout(answerTimeout)
{
}

QCoro::Task<bool> PortalLoginItem::portalAnswers() const
{
    if (!m_bus.isConnected())
        co_return false;
    // Reading a property of the Background interface shows the user nothing, and it fails when a
    // portal runs without that interface, which then counts as no answer.
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << backgroundInterface << QStringLiteral("version");
    const QDBusPendingCall call = m_bus.asyncCall(get, 3000);
    // One second more than the call's own 3000 ms, so D-Bus normally ends the wait first with its
    // timeout error.
    const std::chrono::milliseconds patience = std::chrono::seconds(4);
    const QDBusMessage reply = co_await awaitReply(call, patience);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<LoginItemService::Status> PortalLoginItem::status() const
{
    const QPointer<const PortalLoginItem> self(this);
    const bool answers = co_await portalAnswers();
    if (!self || !answers)
        co_return Status::notFound;
    // Without a recorded grant the autostart folder is not looked at.
    if (!m_defaults.boolean(grantedKey).value_or(false))
        co_return Status::notRegistered;
    co_return co_await grantedStatus();
}

QCoro::Task<LoginItemService::Status> PortalLoginItem::grantedStatus() const
{
    const QPointer<const PortalLoginItem> self(this);
    // Copies for the lookup below: it runs off the GUI thread and must reach neither this object
    // nor the defaults.
    const QString known = m_defaults.string(entryKey).value_or(QString());
    const QString dir = m_autostartDir;
    const QString program = m_commandLine.value(0);
    const auto look = [known, dir, program] {
        if (!known.isEmpty()) {
            // The remembered path is tried first; the folder is searched only when that file is
            // absent, so an entry now under another name can still be found.
            const AutostartEntry::State state = AutostartEntry::read(known);
            if (state != AutostartEntry::State::absent)
                return std::make_pair(known, state);
        }
        const QString found = AutostartEntry::findStarting(dir, program, LaunchAtLogin::autostartEntryFileName());
        return std::make_pair(found, found.isEmpty() ? AutostartEntry::State::absent : AutostartEntry::read(found));
    };
    // In MountWork's lane of the autostart folder's mount, off the GUI thread; a folder that does
    // not answer tells nothing.
    const MountWork::Lane lane = AutostartEntry::lane;
    const QStringList paths{dir};
    const std::optional<std::pair<QString, AutostartEntry::State>> looked = co_await MountWork::await(lane, paths, look);
    if (!self || !looked)
        co_return Status::unrecognised;
    const auto& [path, state] = *looked;
    if (path.isEmpty())
        // An entry seen once and gone now was removed in the desktop's settings; one never seen
        // cannot tell anything.
        co_return known.isEmpty() ? Status::unverifiable : Status::notRegistered;
    // After a fresh grant nothing is known, so the first entry found is stored here. That is what
    // lets a later absence read as notRegistered instead of unverifiable.
    if (path != known)
        m_defaults.setString(entryKey, path);
    // An entry that is there but not on counts as notRegistered; the recorded grant stays, so
    // switching it on again is noticed at the next read.
    co_return state == AutostartEntry::State::on ? Status::enabled : Status::notRegistered;
}

QCoro::Task<bool> PortalLoginItem::registerMainApp()
{
    const QPointer<PortalLoginItem> self(this);
    const std::optional<QVariantMap> results = co_await requestBackground(true);
    // A request can succeed without autostart being allowed, so the result's own flag decides; a
    // missing one reads as false.
    const bool granted = results && results->value(QStringLiteral("autostart")).toBool();
    if (granted && self) {
        m_defaults.setBoolean(grantedKey, true);
        // The entry of an earlier grant says nothing about this one.
        m_defaults.remove(entryKey);
    }
    co_return granted;
}

QCoro::Task<> PortalLoginItem::unregisterMainApp()
{
    const QPointer<PortalLoginItem> self(this);
    // Withdrawing is the same request with autostart false. Its outcome is ignored: both records
    // are dropped even when the portal declines or stays silent.
    co_await requestBackground(false);
    if (self) {
        m_defaults.remove(grantedKey);
        m_defaults.remove(entryKey);
    }
}

void PortalLoginItem::onResponse(uint response, const QVariantMap& results)
{
    // Stored before the signal goes out, because the waiter reads m_answer as soon as it resumes;
    // an answer that comes before anyone waits is kept here too.
    m_answer = std::make_pair(response, results);
    emit answered();
}

QCoro::Task<std::optional<QVariantMap>> PortalLoginItem::requestBackground(bool autostart)
{
    if (!m_bus.isConnected())
        co_return std::nullopt;
    const QPointer<PortalLoginItem> self(this);
    // The portal names the request object after our bus name and the token; listening there
    // before asking means an answer that comes at once is not missed.
    const QString token = QStringLiteral("quillmer_") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = m_bus.baseService();
    // The bus name ":1.42" becomes "1_42", the form the portal uses in the request path.
    sender.remove(0, 1).replace(u'.', u'_');
    const QString expectedPath = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
    // An answer left from an earlier request would otherwise skip the wait below and be taken for
    // this one's.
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
    const QDBusPendingCall pending = m_bus.asyncCall(call, int(m_answerTimeout.count()));
    // Applies twice, to the method reply and then afresh to the signal, so a request may take up
    // to double this time.
    const std::chrono::milliseconds answerTimeout = m_answerTimeout;
    const QDBusMessage reply = co_await awaitReply(pending, answerTimeout);
    if (!self)
        co_return std::nullopt;

    // Stays the expected path when the call failed or timed out, since only a proper reply carries
    // an object path.
    QString requestPath = expectedPath;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        requestPath = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // A portal may choose a path of its own instead of the one built from the token; its signal is
    // then heard only by listening there too.
    if (requestPath != expectedPath)
        m_bus.connect(m_service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);
    // After a failed call no signal is awaited, and an answer that arrived along with the reply
    // needs no wait.
    if (reply.type() == QDBusMessage::ReplyMessage && !m_answer) {
        // Ends too when this item goes, so the request never stays suspended for good.
        OwnerBoundWait answered(this, &PortalLoginItem::answered, answerTimeout);
        co_await answered;
        if (!self)
            co_return std::nullopt;
    }
    // Reached after an answer, a failed call and a timeout alike, so a late Response to this
    // request no longer reaches onResponse and cannot pass for the next one's.
    m_bus.disconnect(m_service, expectedPath, requestInterface, QStringLiteral("Response"), this, slot);
    if (requestPath != expectedPath)
        m_bus.disconnect(m_service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);

    // Response 0 is a grant; 1 the user declined, 2 anything else.
    if (!m_answer || m_answer->first != 0)
        co_return std::nullopt;
    co_return m_answer->second;
}

} // namespace quillmer
