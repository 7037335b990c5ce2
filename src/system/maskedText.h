#pragma once

#include "base/writtenName.h"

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
// keeping its extension unless it is another one's title (see PathNames::title) or a folder's
// name (one given with a trailing "/", or one another of `paths` lies below), which show as the
// bullets alone, a title also before another extension. Directories are masked whole: a dot in a
// folder's name is the user's. A name stands as one where it is not part of a longer word: a folder named
// "a" or "2024" leaves "data" and "20241" alone. Each is also found in the forms a log line
// writes it in: percent-encoded as a request header carries it, quoted for a shell ("'" as
// "'\''") and escaped in JSON ("/" as "\/", '"' as '\"'). The longest first, so a name that
// holds a shorter one is masked whole.
QString maskedIn(const QString& text, const QStringList& paths);
// A folder's name or path as `maskedIn` takes one, masked whole: with a trailing "/" (an empty
// name stays empty).
QString asFolder(const QString& name);

// What a task's texts may name: its video's and its cover's paths and stored names, the video's
// title, its series' title, and, when its sync folder is among `folders`, the folder's path, name
// and series title, the video's path below it and each directory between the two.
QStringList privateNamesOf(const SyncTask& task, const QList<SyncFolder>& folders = {});

// How privacy mode shows one of the user's names the client wrote (see WrittenName::Kind).
QString maskedName(const WrittenName& name);
// `text` with each of `names` masked where the client wrote it, and nothing else changed. A named
// field's value is masked where the text writes it as that field's: in a parameter line
// ("field=value" between spaces), in a JSON body ("\"field\":\"value\"") and as a header of a
// curl line ("field: value" closing its quotes), also percent-encoded and quoted for a shell. A
// message's argument is masked wherever it stands as a name of its own, in the forms and with the
// paths' directories as `maskedIn` finds them; a folder's path only where the path stands.
QString maskedWritten(const QString& text, const QList<WrittenName>& names);

} // namespace quillmer
