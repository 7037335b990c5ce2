#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmer {

class AppModel;
class Defaults;
class PrivacySource;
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
// The masked form of a folder's name (or a series title), whatever the setting: the bullets alone,
// since a dot in it is the user's.
QString placeholderFolderName(const QString& name);
// The path unchanged while privacy mode is off; otherwise the absolute path (a relative one is
// taken from the current directory) with every component masked.
QString placeholderPath(const QString& path, const Defaults& defaults);
// For a caller that has read the setting already (a painted list, a panel that reads it once per
// redraw): the masked name, or the path as written with every component masked (a trailing
// slash dropped; "~/Movies" keeps its "~"), while `privacyMode` is on; else the text.
QString shownName(const QString& name, bool privacyMode);
QString shownPath(const QString& path, bool privacyMode);
// The same for a folder's path: its last component masked whole too.
QString shownFolderPath(const QString& path, bool privacyMode);
// The tooltip of a masked name or path: the real one, as plain text. Pointing at it is how the
// user asks to see it.
QString hoverToolTip(const QString& real);

// A free text that may name the user's files as privacy mode shows it (see `quillmer::maskedIn`).
QString maskedIn(const QString& text, const QStringList& paths);
// A folder's name or path as `maskedIn` takes one (see `quillmer::asFolder`).
QString asFolder(const QString& name);
// `maskedIn` while `privacyMode` is on; else the text.
QString shownText(const QString& text, const QStringList& paths, bool privacyMode);
// The model's error message as it is to be shown now: the names it holds masked while `privacy`
// is on. A view calls it each time it shows the message and again when the setting changes.
std::optional<QString> shownErrorMessage(const AppModel& model, const PrivacySource& privacy);
// What a task's texts may name (see `privateNamesOf`).
QStringList namesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

} // namespace PrivacyDisplay

} // namespace quillmer
