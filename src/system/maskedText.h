#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmer {

struct SyncFolder;
struct SyncTask;

// A free text that may name the user's files (an error from the engine or the file system, a
// log line, a curl replay) as privacy mode shows it: wherever one of `paths` stands in it, or one
// of its ancestor directories (an absolute or "~" path), it is masked in every component; the last
// component of each (a file or folder name) is masked wherever it stands as a name of its own.
// A name stands as one where it is not part of a longer word: a folder named "a" or "2024" leaves
// "data" and "20241" alone. Each is also found in the forms a log line writes it in: quoted for a
// shell ("'" as "'\''") and escaped in JSON ("/" as "\/", '"' as '\"'). The longest first, so a
// name that holds a shorter one is masked whole.
QString maskedIn(const QString& text, const QStringList& paths);

// What a task's texts may name: its video's and its cover's paths and stored names, its series'
// title, and the path, name and series title of its sync folder when it is among `folders`.
QStringList privateNamesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

} // namespace quillmer
