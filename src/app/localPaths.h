#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Absolute paths as the browser's file operations compare them: exact strings, a directory
// holding everything whose path continues it with "/".
namespace quillmer::LocalPaths {

// The path itself, or a path inside the directory `dir`.
bool isSameOrUnder(const QString& path, const QString& dir);
// `path` with the leading `from` replaced by `to`, when it is `from` or lies under it.
std::optional<QString> rebased(const QString& path, const QString& from, const QString& to);
// The paths without those that repeat or lie under another of them, in the given order.
QStringList outermost(const QStringList& paths);
// `relativePath` below `root`, or none when it would lead out of the root ("..", absolute).
std::optional<QString> below(const QString& root, const QString& relativePath);

} // namespace quillmer::LocalPaths
