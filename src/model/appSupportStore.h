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
// parses, whole: files are never merged. Every save writes the record read that way, with the
// fields of its edit changed, to all three places atomically, and logs to lcDurablePrefs. Saves
// may run on any thread; they take turns. The client saves through DurablePrefs, off the GUI
// thread.
//
// Texts are trimmed of white space and line ends. Nothing here throws; a save says whether at
// least one of the three files was written.
namespace quillmer::AppSupportStore {

// What one save changes: each field given replaces the stored one, the others stay as the files
// hold them.
struct Edit {
    std::optional<QString> api_base_url;
    // Empty: the stored name is removed.
    std::optional<QString> last_login_username;
    std::optional<QString> device_id;

    // Blank input changes nothing.
    static Edit apiBaseURL(const QString& url);
    // Blank input removes the stored name (and still rewrites the files).
    static Edit lastLoginUsername(const QString& name);
    // Blank input changes nothing.
    static Edit deviceId(const QString& id);

    bool changesNothing() const;
    // Takes every field `later` gives: of two edits of one field, the later wins.
    void merge(const Edit& later);

    bool operator==(const Edit&) const = default;
};

// The three preference files in reading and writing order.
QStringList filePaths(const StorageRoots& roots);

std::optional<QString> readAPIBaseURL(const StorageRoots& roots = StorageRoots::fromEnvironment());
std::optional<QString> readLastLoginUsername(const StorageRoots& roots = StorageRoots::fromEnvironment());
std::optional<QString> readDeviceId(const StorageRoots& roots = StorageRoots::fromEnvironment());

// Reads the record, applies `edit` and writes the result. An edit that changes nothing writes
// nothing and gives false.
bool save(const Edit& edit, const StorageRoots& roots);

} // namespace quillmer::AppSupportStore
