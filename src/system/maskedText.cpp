#include "system/maskedText.h"

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "system/maskedFileName.h"

#include <algorithm>
#include <utility>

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

// `text` with each standalone occurrence of `found` replaced by `shown`.
QString replacedWhole(const QString& text, const QString& found, const QString& shown)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(found); at >= 0; at = text.indexOf(found, at + 1)) {
        if (at < from)
            continue;
        const qsizetype end = at + found.size();
        if (continuesWord(text, at - 1, -1, found.front()) || continuesWord(text, end, 1, found.back()))
            continue;
        out += QStringView(text).mid(from, at - from);
        out += shown;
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

// The forms a log line may write `found` in, the plain one first: quoted for a shell, escaped in
// JSON, and JSON inside a shell's quotes (a curl line's body).
QStringList writtenForms(const QString& found)
{
    QStringList forms{found};
    QString json = found;
    json.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'/', QStringLiteral("\\/"));
    for (const QString& form : {shellQuoted(found), json, shellQuoted(json)}) {
        if (!forms.contains(form))
            forms << form;
    }
    return forms;
}

} // namespace

QString maskedIn(const QString& text, const QStringList& paths)
{
    // Each text to find with what stands in its place.
    QList<std::pair<QString, QString>> masks;
    const auto add = [&masks](const QString& found, const QString& shown) {
        if (found.isEmpty() || found == u"/" || found == u"~")
            return;
        for (const QString& form : writtenForms(found))
            masks.append({form, shown});
    };
    for (const QString& given : paths) {
        const QString path = trimmedPath(given);
        if (path.isEmpty())
            continue;
        add(path.mid(path.lastIndexOf(u'/') + 1), maskedFileName(path));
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
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QString shown = text;
    for (const auto& [found, masked] : masks)
        shown = replacedWhole(shown, found, masked);
    return shown;
}

QStringList privateNamesOf(const SyncTask& task, const QList<SyncFolder>& folders)
{
    QStringList names{task.localPath, task.fileName};
    if (task.coverLocalPath)
        names << *task.coverLocalPath;
    if (task.coverFileName)
        names << *task.coverFileName;
    // A series is titled after its folder unless the user named it.
    if (task.seriesTitle)
        names << *task.seriesTitle;
    for (const SyncFolder& folder : folders) {
        if (folder.id == task.folderId)
            names << folder.pathDisplay << folder.name << folder.dramaSeriesTitle.value_or(QString());
    }
    names.removeAll(QString());
    return names;
}

} // namespace quillmer
