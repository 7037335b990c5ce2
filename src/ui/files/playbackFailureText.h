#pragma once

#include <QString>

namespace quillmer {

// What the video player shows when a file does not play. The media framework reports in English
// and its words are logged, not shown: a missing decoder names the kind of file and the Debian
// packages that play it, any other failure says in Chinese that the file could not be played.
namespace PlaybackFailureText {

// True when the framework's text says that no decoder (plug-in) was found for the file's streams.
bool isMissingDecoder(const QString& frameworkText);

// The lines shown in place of the picture for `path` (only its suffix is read, so the text
// names no file).
QString forFailure(const QString& path, const QString& frameworkText);

} // namespace PlaybackFailureText

} // namespace quillmer
