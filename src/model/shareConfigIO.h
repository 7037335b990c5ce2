#pragma once

#include "model/quillmerShareConfig.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Writes and reads share-configuration files (".vantoqshare.json"). The file choosers belong to
// the views: each file operation asks a caller-given function for the path, showing it the
// dialog's texts; no path (the user cancelled) ends the operation with ShareConfigError cancelled.
// Every operation is synchronous and reports failures by throwing.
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

// Shows a chooser and returns the chosen path, or none when the user cancelled.
using ChooseFile = std::function<std::optional<QString>(const FileDialog&)>;

// Pretty-printed UTF-8 JSON with keys in ascending order; `exported_at` is left out when absent.
// Does not validate.
QByteArray encode(const QuillmerShareConfig& config);
// Throws ShareConfigError decodeFailed for anything that is not the record (bad JSON, a missing
// key, a wrong type), then whatever validated() throws.
QuillmerShareConfig decode(const QByteArray& data);

FileDialog exportDialog(const QuillmerShareConfig& config);
FileDialog importDialog();

// Validates, encodes, asks for a destination and writes the file atomically. Nothing is written
// unless all of that succeeds. Throws ShareConfigError (validation, cancelled) or FileError.
void exportToFile(const QuillmerShareConfig& config, const ChooseFile& chooseDestination);
// Asks for a source, reads it whole and decodes it. Throws ShareConfigError (cancelled and the
// errors of decode; a file over 1 MiB is decodeFailed without being read) or FileError.
QuillmerShareConfig importFromFile(const ChooseFile& chooseSource);

} // namespace quillmer::ShareConfigIO
