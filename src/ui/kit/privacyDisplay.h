#pragma once

#include <QString>

namespace quillmer {

class Defaults;

// Privacy mode (脱敏模式) shows file names as a fixed row of dots that keeps only the extension.
// Masking changes only what is shown; names and paths held by the model stay as they are.
namespace PrivacyDisplay {

// The masked form of a file name, whatever the setting (the one rule the notifications use too):
// eight U+2022 bullets, plus "." and the extension
// when the last path component has one (the text after its last dot; a leading dot starts no
// extension, a trailing dot leaves it empty).
QString placeholderFileName(const QString& name);
// The path unchanged while privacy mode is off; otherwise the absolute path (a relative one is
// taken from the current directory) with its last component masked and the directories kept.
QString placeholderPath(const QString& path, const Defaults& defaults);
// For a caller that has read the setting already (a painted list, a panel that reads it once per
// redraw): the masked name, or the path as written with its last component masked (a trailing
// slash dropped; "~/Movies" keeps its "~"), while `privacyMode` is on; else the text.
QString shownName(const QString& name, bool privacyMode);
QString shownPath(const QString& path, bool privacyMode);

} // namespace PrivacyDisplay

} // namespace quillmer
