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
// component of each (a file or folder name) is masked wherever it stands as a name of its own,
// keeping its extension unless it is another one's title (see PathNames::title), which shows as
// the bullets alone, also before another extension. A name stands as one where it is not part of a longer word: a folder named
// "a" or "2024" leaves "data" and "20241" alone. Each is also found in the forms a log line
// writes it in: percent-encoded as a request header carries it, quoted for a shell ("'" as
// "'\''") and escaped in JSON ("/" as "\/", '"' as '\"'). The longest first, so a name that
// holds a shorter one is masked whole.
QString maskedIn(const QString& text, const QStringList& paths);

// What a task's texts may name: its video's and its cover's paths and stored names, the video's
// title, its series' title, and, when its sync folder is among `folders`, the folder's path, name
// and series title, the video's path below it and each directory between the two.
QStringList privateNamesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

} // namespace quillmer
