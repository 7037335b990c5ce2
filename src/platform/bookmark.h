#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What lets the client find a chosen folder again after a restart. Linux has no sandbox and no
// security-scoped bookmarks, so a bookmark is the folder's absolute path in the file system's
// own encoding, kept as opaque bytes, and access needs no grant: whatever the user may read, the
// client may read.
namespace quillmer::Bookmark {

// The bookmark of an absolute path; empty for a path that is not absolute.
QByteArray create(const QString& absolutePath);

// The path a bookmark names, or none when the bytes name no absolute path, or nothing exists
// there, or it cannot be read. Whether the path still is the folder the user chose is not known.
std::optional<QString> resolve(const QByteArray& bookmark);

} // namespace quillmer::Bookmark
