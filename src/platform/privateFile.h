#pragma once

#include <QByteArray>
#include <QString>

// Files that hold account data or secrets (the defaults file, the preference files, an exported
// share configuration) are readable by their owner only, and the folders the client creates for
// them are private to the owner as well.
namespace quillmer::PrivateFile {

// Creates `path` and every missing folder above it with mode 0700 (as the XDG base-directory rules
// ask of a missing base folder). Folders that exist keep their mode. False when one cannot be made.
bool ensureDirectory(const QString& path);

// Writes `bytes` to `path` atomically with mode 0600: the new file replaces the old one whole, so
// a file that had wider rights is narrowed by the write. The reason of a failure goes to `error`.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quillmer::PrivateFile
