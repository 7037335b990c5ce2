#pragma once

#include "system/checkResult.h"
#include "system/updateEnvironment.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// Self-update: reads the update site's version manifest, downloads and verifies the offered
// image (a .tar.gz holding the application directory), and installs it with a bash script that
// waits for the client to end, swaps the new directory in and starts it again. Stateless; the
// operations run on the GUI thread.
namespace quillmer::AppUpdateService {

// The running client's version and build, from the build.
QString localVersion();
qint64 localBuild();
// A build number as the build or a bundle writes it: an optional sign and digits only, within
// 64 bits; anything else is 0.
qint64 parseBuildNumber(const QString& text);

// 1 when `a` is the higher version, -1 when `b` is, 0 when equal. Pieces between dots that are
// not plain integers are dropped; missing pieces count as 0 (1.2 equals 1.2.0).
int compareVersion(const QString& a, const QString& b);

// The absolute address of a manifest's "dmg_url": an address starting with "http://" or
// "https://" as it stands, "/path" below the site root, anything else resolved against the
// download base. None when no address can be formed.
std::optional<QUrl> resolveURL(const QString& raw, const UpdateEnvironment& environment);

// Why the image of `update` may not be fetched, or none when it may: only https, or http with
// a "sha256" to verify the image against, since anything else would install whatever arrives.
std::optional<QString> unsafeAddressReason(const AvailableUpdate& update);

// The largest manifest read; a longer one is refused.
inline constexpr qint64 maxManifestBytes = 1024 * 1024;

// Reads the manifest (20 s idle time-out, at most maxManifestBytes) and decides. Never fails: every failure is
// `unreachable` with a message for the user.
QCoro::Task<CheckResult> check(UpdateEnvironment environment);

// Where the image of a version is kept: <cache>/com.vantoq.quillmer/updates/
// quillmer-<version>-update.tar.gz, every character of the version outside [A-Za-z0-9._+-]
// written as "_" so a version cannot name a path outside the folder. Creates the folder.
// Throws FileError when it cannot.
QString cacheFilePath(const QString& version, const UpdateEnvironment& environment);

// Downloads the update's image into its cache file (60 s idle time-out) on a thread of its own,
// hashing it as it arrives (making, removing and renaming files in MountWork's lane of the cache's mount), reporting the fraction done (0 while the size is unknown) to
// `onProgress` on the GUI thread, and verifies it against the manifest's "sha256". Returns the
// cache file's path. Throws UpdateError (refused address, an error status, a digest that
// differs, an image above environment.maxImageBytes: nothing is kept), TransportError or
// FileError.
QCoro::Task<QString> download(AvailableUpdate update, std::function<void(double)> onProgress,
                              UpdateEnvironment environment);

// A path quoted for bash: between single quotes, each single quote written as '\''.
QString shellQuoted(const QString& text);

// The install script for replacing environment.appDir with the application directory inside
// `imagePath`; `scriptPath` is where it will be written (it removes itself at the end). An image
// whose tree lacks the program as a regular executable file, or holds a link leading out of
// it, is refused and the old install stays.
QString installScript(const QString& imagePath, const QString& scriptPath, const UpdateEnvironment& environment);

// Removes the staging copies an install script killed part-way left beside the installed
// directory and in the temporary folder, unless an install script is still at work. Blocking
// (it deletes whole trees): call it off the GUI thread.
void removeInterruptedInstall(const UpdateEnvironment& environment);

// Writes the install script to the temporary folder (0755), starts it with /bin/bash detached
// from the client, then calls environment.quit. Throws UpdateError (installFailed) and leaves
// the client running when the script cannot be written or started, when the application
// directory is not a directory named "quillmer" (the image's name for it), or when the folder
// holding it is not writable (the swap renames inside it), or when nothing can swap the
// directories. `canSwap` is the answer of canSwapDirectories when the caller already asked it off
// the GUI thread; without it, it is asked here.
void applyAndRelaunch(const QString& imagePath, const UpdateEnvironment& environment,
                      std::optional<bool> canSwap = std::nullopt);
// Whether the install script will be able to swap the directories: our helper is there, or this
// system's mv can exchange two paths itself. Starts mv and waits for it: call it off the GUI thread.
bool canSwapDirectories(const UpdateEnvironment& environment);

} // namespace quillmer::AppUpdateService
