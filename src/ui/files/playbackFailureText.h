#pragma once

#include <QString>

namespace quillmer {

// What the video player shows when a file does not play. The media framework reports in English;
// the user reads Chinese first: a missing decoder names the kind of file and the Debian packages
// that play it, any other failure keeps the framework's words under a Chinese line.
namespace PlaybackFailureText {

// True when the framework's text says that no decoder (plug-in) was found for the file's streams.
bool isMissingDecoder(const QString& frameworkText);

// The lines shown in place of the picture for `path` (only its suffix is read, so the text
// names no file). The framework's own words may name the file; privacy mode masks its path there.
QString forFailure(const QString& path, const QString& frameworkText, bool privacy = false);

} // namespace PlaybackFailureText

} // namespace quillmer
