#pragma once

#include "platform/storageRoots.h"

#include <QString>
#include <QStringList>

#include <optional>

// A file-based copy of three small values the client also keeps elsewhere: the control plane's
// base URL, the last signed-in user name and the device identifier. The same record goes to three
// files, in this order:
//   1. <data home>/quillmer/prefs.json
//   2. <data home>/com.vantoq.quillmer/prefs.json
//   3. <config home>/com.vantoq.quillmer.durable.plist (XML property list)
// plus "api_base_url.txt" with the base URL beside each. Reading takes the first file that
// parses, whole: files are never merged. Every save writes the record read that way, with one
// field changed, to all three places atomically, and logs to lcDurablePrefs. Saves may run on
// any thread; they take turns.
//
// Texts are trimmed of white space and line ends. Nothing here throws; a save says whether at
// least one of the three files was written.
namespace quillmer::AppSupportStore {

// The three preference files in reading and writing order.
QStringList filePaths(const StorageRoots& roots);

std::optional<QString> readAPIBaseURL(const StorageRoots& roots = StorageRoots::fromEnvironment());
// Blank input writes nothing and gives false.
bool saveAPIBaseURL(const QString& url, const StorageRoots& roots = StorageRoots::fromEnvironment());

std::optional<QString> readLastLoginUsername(const StorageRoots& roots = StorageRoots::fromEnvironment());
// Blank input removes the stored name (and still rewrites the files).
bool saveLastLoginUsername(const QString& name, const StorageRoots& roots = StorageRoots::fromEnvironment());

std::optional<QString> readDeviceId(const StorageRoots& roots = StorageRoots::fromEnvironment());
// Blank input writes nothing and gives false.
bool saveDeviceId(const QString& id, const StorageRoots& roots = StorageRoots::fromEnvironment());

} // namespace quillmer::AppSupportStore
