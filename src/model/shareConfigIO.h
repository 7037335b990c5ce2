#pragma once

#include "model/quillmerShareConfig.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Writes and reads share-configuration files (".vantoqshare.json"). The file choosers belong to
// the views, which show them with the dialog texts given here. Reading and writing a file blocks
// until the disk answers (a pipe until someone writes it, a dead mount for good): callers run them
// on a worker thread. Failures are thrown.
namespace quillmer::ShareConfigIO {

// What a file chooser shows.
struct FileDialog {
    QString title;
    QString message;
    // Empty for an open dialog.
    QString proposedFileName;
    // JSON files only.
    QString nameFilter;
    bool operator==(const FileDialog&) const = default;
};

// Answers a chooser in the dialog's place (tests): the chosen path, or none for a cancel.
using ChooseFile = std::function<std::optional<QString>(const FileDialog&)>;

// Pretty-printed UTF-8 JSON with keys in ascending order; `exported_at` is left out when absent.
// Does not validate.
QByteArray encode(const QuillmerShareConfig& config);
// Throws ShareConfigError decodeFailed for anything that is not the record (bad JSON, a missing
// key, a wrong type), then whatever validated() throws.
QuillmerShareConfig decode(const QByteArray& data);

FileDialog exportDialog(const QuillmerShareConfig& config);
FileDialog importDialog();

// Validates, encodes and writes the file at `path` atomically, readable by its owner only.
// Nothing is written unless validation succeeds. Throws ShareConfigError (validation) or FileError.
void exportToFile(const QuillmerShareConfig& config, const QString& path);
// Reads the file at `path` whole and decodes it. Throws ShareConfigError (the errors of decode; a
// file over 1 MiB is decodeFailed without being read) or FileError.
QuillmerShareConfig importFromFile(const QString& path);

} // namespace quillmer::ShareConfigIO
