#include "system/maskedText.h"

#include "base/pathNames.h"
#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "system/maskedFileName.h"

#include <algorithm>

namespace quillmer {

namespace {

// A path without its trailing slashes ("/" stays).
QString trimmedPath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed;
}

// A letter or digit of a script that separates its words with spaces; Chinese and Japanese text
// runs names into the sentence, so a neighbour from those scripts ends no word.
bool isWordChar(QChar c)
{
    if (c == u'_')
        return true;
    if (!c.isLetterOrNumber())
        return false;
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
        return false;
    default:
        return true;
    }
}

// Whether `text` at `at` (the first character after a match, or the last one before it, going
// by `step`) continues the word the match stands at the edge of: a word character, or a "." or
// "-" joining one ("a" in "a.b", "2024" in "2024-01").
bool continuesWord(const QString& text, qsizetype at, int step, QChar edge)
{
    if (!isWordChar(edge) || at < 0 || at >= text.size())
        return false;
    const QChar c = text.at(at);
    if (isWordChar(c))
        return true;
    const qsizetype beyond = at + step;
    return (c == u'.' || c == u'-') && beyond >= 0 && beyond < text.size() && isWordChar(text.at(beyond));
}

// A written form of a name to find, what stands in its place, and the name's own first and last
// characters: whether a match stands on its own is judged by the name, not by how it is written
// ("%8B" ends an encoded Chinese name that no word continues). A title is a name with its
// extension taken off, so a "." and another extension may follow it (an earlier cover's name).
struct Mask {
    QString found;
    QString shown;
    QChar front;
    QChar back;
    bool title = false;
};

// `text` with each standalone occurrence of the mask's text replaced.
QString replacedWhole(const QString& text, const Mask& mask)
{
    const QString& found = mask.found;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(found); at >= 0; at = text.indexOf(found, at + 1)) {
        if (at < from)
            continue;
        const qsizetype end = at + found.size();
        const bool extended = mask.title && end < text.size() && text.at(end) == u'.';
        if (continuesWord(text, at - 1, -1, mask.front) || (!extended && continuesWord(text, end, 1, mask.back)))
            continue;
        out += QStringView(text).mid(from, at - from);
        out += mask.shown;
        from = end;
        at = end - 1;
    }
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

QString shellQuoted(const QString& text)
{
    return QString(text).replace(u'\'', QStringLiteral("'\\''"));
}

// The forms a log line may write `found` in, the plain one first: percent-encoded as a request
// header carries it, quoted for a shell, escaped in JSON, and JSON inside a shell's quotes (a curl
// line's body).
QStringList writtenForms(const QString& found)
{
    QStringList forms;
    for (const QString& written : {found, PathNames::headerEncoded(found)}) {
        QString json = written;
        json.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'"', QStringLiteral("\\\""))
            .replace(u'/', QStringLiteral("\\/"));
        for (const QString& form : {written, shellQuoted(written), json, shellQuoted(json)}) {
            if (!forms.contains(form))
                forms << form;
        }
    }
    return forms;
}

} // namespace

QString maskedIn(const QString& text, const QStringList& paths)
{
    // Each text to find with what stands in its place.
    QList<Mask> masks;
    const auto add = [&masks](const QString& found, const QString& shown, bool title = false) {
        if (found.isEmpty() || found == u"/" || found == u"~")
            return;
        for (const QString& form : writtenForms(found))
            masks.append({form, shown, found.front(), found.back(), title});
    };
    // A name that is another one's title (a video's name without its extension) has no
    // extension of its own to keep: a dot in it is the user's, and it shows as the bullets alone.
    QStringList titles;
    for (const QString& given : paths) {
        const QString name = trimmedPath(given).section(u'/', -1);
        if (PathNames::title(name) != name)
            titles << PathNames::title(name);
    }
    for (const QString& given : paths) {
        const QString path = trimmedPath(given);
        if (path.isEmpty())
            continue;
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        if (titles.contains(name))
            add(name, maskedFileName(QString()), true);
        else
            add(name, maskedFileName(path));
        if (!path.contains(u'/'))
            continue;
        // The path and every directory above it; a bare relative name is taken only as the
        // last component, since a short directory name would mask words of the text.
        for (QString at = path; at.contains(u'/'); at = at.left(at.lastIndexOf(u'/'))) {
            if (!at.startsWith(u'/') && !at.startsWith(QStringLiteral("~/")) && at != path)
                break;
            add(at, maskedFilePath(at));
        }
    }
    std::stable_sort(masks.begin(), masks.end(),
                     [](const Mask& a, const Mask& b) { return a.found.size() > b.found.size(); });
    QString shown = text;
    for (const Mask& mask : masks)
        shown = replacedWhole(shown, mask);
    return shown;
}

QStringList privateNamesOf(const SyncTask& task, const QList<SyncFolder>& folders)
{
    // The video's name also goes out as the title a session is opened with.
    QStringList names{task.localPath, task.fileName, PathNames::title(task.fileName)};
    if (task.coverLocalPath)
        names << *task.coverLocalPath;
    if (task.coverFileName)
        names << *task.coverFileName;
    // A series is titled after its folder unless the user named it.
    if (task.seriesTitle)
        names << *task.seriesTitle;
    for (const SyncFolder& folder : folders) {
        if (folder.id != task.folderId)
            continue;
        names << folder.pathDisplay << folder.name << folder.resolvedDramaSeriesTitle();
        // A session names the video by its path below the folder, so each directory on the way
        // is named too.
        names << PathNames::relativePath(task.localPath, folder.pathDisplay);
        const QString top = trimmedPath(folder.pathDisplay) + u'/';
        for (QString dir = task.localPath.section(u'/', 0, -2); dir.startsWith(top) && dir.size() > top.size();
             dir = dir.section(u'/', 0, -2))
            names << dir;
    }
    names.removeAll(QString());
    return names;
}

} // namespace quillmer
