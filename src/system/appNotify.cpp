#include "system/appNotify.h"

#include "model/syncTask.h"
#include "platform/defaults.h"
#include "system/dockTile.h"
#include "system/maskedFileName.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quillmer::AppNotify {
namespace {

const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// How long the capabilities question may take before the notification goes out without markup
// knowledge.
constexpr int capabilitiesTimeoutMs = 5000;

DockTile* g_dockTile = nullptr;
bool g_dockReady = false;

Defaults& defaultsOf(const Setup& setup)
{
    return setup.defaults ? *setup.defaults : Defaults::standard();
}

QString serviceOf(const Setup& setup)
{
    return setup.notificationService.isEmpty() ? notificationsService : setup.notificationService;
}

void sendNotify(QDBusConnection bus, const QString& service, const QString& body)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(service, notificationsPath, notificationsInterface,
                                                         QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("category"), QStringLiteral("transfer.complete")},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    // Application, nothing to replace (each upload gets a notification of its own), no icon of
    // its own, summary, body, no actions, hints, the server's default display time.
    notify << QStringLiteral("quillmer") << uint(0) << QString() << QStringLiteral("上传完成") << body << QStringList()
           << hints << int(-1);
    bus.send(notify);
}

} // namespace

bool notifyOnUploadComplete(const Setup& setup)
{
    return defaultsOf(setup).boolean(notifyOnUploadCompleteKey).value_or(true);
}

bool dockShowUploadSpeed(const Setup& setup)
{
    return defaultsOf(setup).boolean(dockShowUploadSpeedKey).value_or(true);
}

QString notificationBody(const QString& displayedName, const std::optional<QString>& detail, bool markup)
{
    const auto escaped = [markup](const QString& text) { return markup ? text.toHtmlEscaped() : text; };
    QString body = escaped(displayedName);
    if (detail && !detail->isEmpty())
        body += u'\n' + escaped(*detail);
    return body;
}

void postUploadComplete(const QString& fileName, const std::optional<QString>& detail, const Setup& setup)
{
    if (!notifyOnUploadComplete(setup))
        return;
    const bool privacy = defaultsOf(setup).boolean(privacyModeKey).value_or(false);
    const QString displayed = privacy ? maskedFileName(fileName) : fileName;
    const QString service = serviceOf(setup);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;

    // Whether the server parses markup decides the body's form; the question is asked without
    // blocking, and the notification goes out when the answer (or an error) is in.
    const QDBusMessage question = QDBusMessage::createMethodCall(service, notificationsPath, notificationsInterface,
                                                                 QStringLiteral("GetCapabilities"));
    // Owned by the application until the answer comes, so a process that quits first frees it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question, capabilitiesTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, service, displayed, detail](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QStringList> reply = *call;
                         // No answer: escape anyway, since a literal "&amp;" is a smaller harm than a name
                         // the server reads as markup.
                         const bool markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
                         sendNotify(bus, service, notificationBody(displayed, detail, markup));
                         call->deleteLater();
                     });
}

std::optional<QString> speedBadgeLabel(double totalBps, int uploadingCount)
{
    if (uploadingCount < 1)
        return std::nullopt;
    if (std::isnan(totalBps) || totalBps <= 0)
        return QStringLiteral("…");
    // Converting a double at or past 2^63 to int64 is undefined; such a speed shows as the largest.
    constexpr double limit = 9223372036854775808.0;
    const qint64 whole = totalBps >= limit ? std::numeric_limits<qint64>::max() : qint64(totalBps);
    return SyncTask::compactBytes(whole) + QStringLiteral("/s");
}

void updateDockSpeedBadge(double totalBps, int uploadingCount, const Setup& setup)
{
    if (!setup.dockReady.value_or(g_dockReady))
        return;
    DockTile* tile = setup.dockTile ? setup.dockTile : g_dockTile;
    if (!tile)
        return;
    if (dockShowUploadSpeed(setup)) {
        const std::optional<QString> wanted = speedBadgeLabel(totalBps, uploadingCount);
        if (wanted != tile->badgeLabel())
            tile->setBadgeLabel(wanted);
        return;
    }
    if (tile->badgeLabel())
        tile->setBadgeLabel(std::nullopt);
}

void setDockTile(DockTile* tile)
{
    g_dockTile = tile;
}

DockTile* dockTile()
{
    return g_dockTile;
}

void markDockReady()
{
    g_dockReady = true;
}

bool isDockReady()
{
    return g_dockReady;
}

namespace {

struct SettingsPanel {
    QString program;
    QString argument;
};

// The first notification settings found on the PATH: GNOME's, else KDE Plasma's.
std::optional<SettingsPanel> notificationSettingsPanel()
{
    static const char* const panels[][2] = {
        {"gnome-control-center", "notifications"},
        {"systemsettings", "kcm_notifications"},
        {"systemsettings5", "kcm_notifications"},
    };
    for (const auto& panel : panels) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(panel[0]));
        if (!program.isEmpty())
            return SettingsPanel{program, QString::fromLatin1(panel[1])};
    }
    return std::nullopt;
}

} // namespace

bool openNotificationSettings()
{
    const std::optional<SettingsPanel> panel = notificationSettingsPanel();
    return panel && QProcess::startDetached(panel->program, {panel->argument});
}

bool canOpenNotificationSettings()
{
    return notificationSettingsPanel().has_value();
}

} // namespace quillmer::AppNotify
