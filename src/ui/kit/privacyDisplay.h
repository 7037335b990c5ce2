#pragma once

#include <QString>
#include <QStringList>

namespace quillmer {

class Defaults;
struct SyncFolder;
struct SyncTask;

// Privacy mode (脱敏模式) shows file names as a fixed row of dots that keeps only the extension.
// Masking changes only what is shown; names and paths held by the model stay as they are.
namespace PrivacyDisplay {

// The masked form of a file name, whatever the setting (the one rule the notifications use too):
// eight U+2022 bullets, plus "." and the extension
// when the last path component has one (the text after its last dot; a leading dot starts no
// extension, a trailing dot leaves it empty).
QString placeholderFileName(const QString& name);
// The path unchanged while privacy mode is off; otherwise the absolute path (a relative one is
// taken from the current directory) with every component masked.
QString placeholderPath(const QString& path, const Defaults& defaults);
// For a caller that has read the setting already (a painted list, a panel that reads it once per
// redraw): the masked name, or the path as written with every component masked (a trailing
// slash dropped; "~/Movies" keeps its "~"), while `privacyMode` is on; else the text.
QString shownName(const QString& name, bool privacyMode);
QString shownPath(const QString& path, bool privacyMode);

// A free text that may name the user's files (an error from the engine or the file system, a
// log line) as privacy mode shows it: wherever one of `paths` stands in it, or one of its
// ancestor directories (an absolute or "~" path), it is masked in every component; the last
// component of each (a file or folder name) is masked wherever it stands alone. The longest
// first, so a name that holds a shorter one is masked whole.
QString maskedIn(const QString& text, const QStringList& paths);
// `maskedIn` while `privacyMode` is on; else the text.
QString shownText(const QString& text, const QStringList& paths, bool privacyMode);
// What a task's texts may name: its video's and its cover's paths and stored names, and the path
// of its sync folder when it is among `folders`.
QStringList namesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

} // namespace PrivacyDisplay

} // namespace quillmer
