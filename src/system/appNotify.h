#pragma once

#include <QString>

#include <optional>

namespace quillmer {

class Defaults;
class DockTile;

// The two places outside the main window where uploads show: the upload-done notification
// (org.freedesktop.Notifications on the session bus) and the speed badge (a DockTile). Also the
// two settings that govern them and the desktop's notification settings. GUI thread only.
namespace AppNotify {

inline const QString notifyOnUploadCompleteKey = QStringLiteral("notifyOnUploadComplete");
inline const QString dockShowUploadSpeedKey = QStringLiteral("dockShowUploadSpeed");
inline const QString privacyModeKey = QStringLiteral("privacyMode");
inline const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");

// Where the operations read and write. Every member left empty means the running client's:
// the user's defaults, the tile the shell installed, the process-wide readiness of the tile and
// the desktop's notification server.
struct Setup {
    Defaults* defaults = nullptr;
    DockTile* dockTile = nullptr;
    std::optional<bool> dockReady;
    QString notificationService;
};

// On unless the user switched it off (a value of another kind reads as unset).
bool notifyOnUploadComplete(const Setup& setup = {});
bool dockShowUploadSpeed(const Setup& setup = {});

// Posts "上传完成" for one file, unless notifications are off: the body is the file name (masked
// in privacy mode), followed by a line with `detail` when there is one. Asynchronous: it asks the
// server whether it parses markup in bodies, then sends the notification; nothing is reported
// back, a missing server drops it.
void postUploadComplete(const QString& fileName, const std::optional<QString>& detail, const Setup& setup = {});
// The body as sent: the displayed name and the detail on a line of its own, with "&", "<" and
// ">" escaped when the server reads markup.
QString notificationBody(const QString& displayedName, const std::optional<QString>& detail, bool markup);

// Brings the badge in line with the total speed (bytes per second) of the tasks at work. Touches
// nothing before the tile is ready, and writes the tile only when the label changes.
void updateDockSpeedBadge(double totalBps, int uploadingCount, const Setup& setup = {});
// The badge for a total speed: none with no task at work, "…" while the speed is not positive,
// else the compact byte count and "/s". A speed that is not a number counts as none; one too
// large for 64 bits as the largest.
std::optional<QString> speedBadgeLabel(double totalBps, int uploadingCount);

// The tile the shell shows the badge on; none until the shell installs one.
void setDockTile(DockTile* tile);
DockTile* dockTile();
// Set once the main window has been shown; never reset.
void markDockReady();
bool isDockReady();

// Starts the desktop's notification settings (GNOME's, else KDE Plasma's) found on the PATH;
// false when none is there or it would not start.
bool openNotificationSettings();
// Whether such settings are on the PATH, so a view can offer them.
bool canOpenNotificationSettings();

} // namespace AppNotify
} // namespace quillmer
