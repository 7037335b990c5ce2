#include "system/maskedText.h"

#include "base/pathNames.h"
#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "model/taskMessageNames.h"
#include "system/maskedFileName.h"

#include <algorithm>
#include <optional>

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

// `text` with each occurrence of `found` that `stands(at, end)` accepts replaced by `shown`; an
// occurrence overlapping one replaced before it is left.
template <class Stands>
QString replacedWhere(const QString& text, const QString& found, const QString& shown, Stands stands)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(found); at >= 0; at = text.indexOf(found, at + 1)) {
        const qsizetype end = at + found.size();
        if (at < from || !stands(at, end))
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

// `text` with each standalone occurrence of the mask's text replaced.
QString replacedWhole(const QString& text, const Mask& mask)
{
    return replacedWhere(text, mask.found, mask.shown, [&](qsizetype at, qsizetype end) {
        const bool extended = mask.title && end < text.size() && text.at(end) == u'.';
        return !continuesWord(text, at - 1, -1, mask.front) && (extended || !continuesWord(text, end, 1, mask.back));
    });
}

QString shellQuoted(const QString& text)
{
    return QString(text).replace(u'\'', QStringLiteral("'\\''"));
}

// How a JSON writer may escape a control character: by its short escape where it has one ("\t"),
// or as "\u" and four hex digits, in small or capital letters ("\u001f", "\u001F").
enum class ControlEscape { shortLower, shortUpper, hexLower, hexUpper };

QString controlEscaped(QChar c, ControlEscape style)
{
    const bool shortForm = style == ControlEscape::shortLower || style == ControlEscape::shortUpper;
    if (shortForm) {
        switch (c.unicode()) {
        case u'\b':
            return QStringLiteral("\\b");
        case u'\f':
            return QStringLiteral("\\f");
        case u'\n':
            return QStringLiteral("\\n");
        case u'\r':
            return QStringLiteral("\\r");
        case u'\t':
            return QStringLiteral("\\t");
        default:
            break;
        }
    }
    const bool upper = style == ControlEscape::shortUpper || style == ControlEscape::hexUpper;
    QString hex = QString::number(c.unicode(), 16).rightJustified(4, u'0');
    return QStringLiteral("\\u") + (upper ? hex.toUpper() : hex);
}

// `text` as a JSON string writes it, "/" as "\/", its control characters escaped in `style`.
QString jsonEscaped(const QString& text, ControlEscape style = ControlEscape::shortLower)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'/')
            out += QStringLiteral("\\/");
        else if (c.unicode() < 0x20)
            out += controlEscaped(c, style);
        else
            out += c;
    }
    return out;
}

// Each form a JSON writer may give `text` in (one unless it holds control characters).
QStringList jsonForms(const QString& text)
{
    QStringList forms;
    for (const ControlEscape style :
         {ControlEscape::shortLower, ControlEscape::shortUpper, ControlEscape::hexLower, ControlEscape::hexUpper}) {
        const QString form = jsonEscaped(text, style);
        if (!forms.contains(form))
            forms << form;
    }
    return forms;
}

// The forms a log line may write `found` in, the plain one first: percent-encoded as a request
// header carries it, quoted for a shell, escaped in JSON, and JSON inside a shell's quotes (a curl
// line's body).
QStringList writtenForms(const QString& found)
{
    QStringList forms;
    for (const QString& written : {found, PathNames::headerEncoded(found)}) {
        QStringList each{written, shellQuoted(written)};
        for (const QString& json : jsonForms(written))
            each << json << shellQuoted(json);
        for (const QString& form : each) {
            if (!forms.contains(form))
                forms << form;
        }
    }
    return forms;
}

// A path without its directories.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Adds a text to find, in each form a log line writes it in, with what stands in its place.
void addForms(QList<Mask>& masks, const QString& found, const QString& shown, bool title = false)
{
    if (found.isEmpty() || found == u"/" || found == u"~")
        return;
    for (const QString& form : writtenForms(found))
        masks.append({form, shown, found.front(), found.back(), title});
}

// Adds a path's masks: its last component (shown as `nameShown`, when given) wherever it stands as
// a name of its own, and, for a path of more than one component, the path itself and each
// directory above it when it is absolute or "~". A bare relative name is taken only as the last
// component, since a short directory name would mask words of the text. Directories are masked
// whole, and so is the last component of a `folder`'s path.
void addPath(QList<Mask>& masks, const QString& given, const std::optional<QString>& nameShown, bool title, bool folder)
{
    const QString path = trimmedPath(given);
    if (path.isEmpty())
        return;
    if (nameShown)
        addForms(masks, lastComponent(path), *nameShown, title);
    if (!path.contains(u'/'))
        return;
    for (QString at = path; at.contains(u'/'); at = at.left(at.lastIndexOf(u'/'))) {
        if (!at.startsWith(u'/') && !at.startsWith(QStringLiteral("~/")) && at != path)
            break;
        addForms(masks, at, at == path && !folder ? maskedFilePath(at) : maskedFolderPath(at));
    }
}

// `text` with the masks applied, the longest first, so a name that holds a shorter one is masked
// whole.
QString applied(const QString& text, QList<Mask> masks)
{
    std::stable_sort(masks.begin(), masks.end(),
                     [](const Mask& a, const Mask& b) { return a.found.size() > b.found.size(); });
    QString shown = text;
    for (const Mask& mask : masks)
        shown = replacedWhole(shown, mask);
    return shown;
}

// A named field's value as one kind of text writes it: a parameter line ("field=value" between
// spaces), a JSON body ("\"field\":\"value\"") or a header in a curl line ("field: value" closing
// its quotes); each also quoted for a shell where a curl line quotes it.
struct FieldMask {
    enum class Style { parameter, json, header };
    QString found;
    QString shown;
    Style style;
};

QString replacedField(const QString& text, const FieldMask& mask)
{
    return replacedWhere(text, mask.found, mask.shown, [&](qsizetype at, qsizetype end) {
        const bool ends = end == text.size();
        if (mask.style == FieldMask::Style::parameter)
            return (at == 0 || text.at(at - 1) == u' ') && (ends || text.at(end) == u' ');
        if (mask.style == FieldMask::Style::header)
            return ends || text.at(end) == u'\'';
        return true;
    });
}

void addFieldForms(QList<FieldMask>& masks, const WrittenName& name)
{
    using Style = FieldMask::Style;
    const QString shown = maskedName(name);
    const QString& field = name.field;
    for (const QString& value : {name.value, PathNames::headerEncoded(name.value)}) {
        masks.append({field + u'=' + value, field + u'=' + shown, Style::parameter});
        const QString jsonShown = u'"' + field + QStringLiteral("\":\"") + shown + u'"';
        for (const QString& escaped : jsonForms(value)) {
            const QString json = u'"' + field + QStringLiteral("\":\"") + escaped + u'"';
            masks.append({json, jsonShown, Style::json});
            masks.append({shellQuoted(json), jsonShown, Style::json});
        }
        const QString header = field + QStringLiteral(": ") + value;
        masks.append({header, field + QStringLiteral(": ") + shown, Style::header});
        masks.append({shellQuoted(header), field + QStringLiteral(": ") + shown, Style::header});
    }
}

} // namespace

QString maskedIn(const QString& text, const QStringList& paths)
{
    // A name that is another one's title (a video's name without its extension) has no
    // extension of its own to keep: a dot in it is the user's, and it shows as the bullets alone.
    QStringList titles;
    for (const QString& given : paths) {
        const QString name = lastComponent(trimmedPath(given));
        if (PathNames::title(name) != name)
            titles << PathNames::title(name);
    }
    // A folder's name or path is masked whole: one given with a trailing "/", or one another path
    // lies below.
    const auto isFolder = [&paths](const QString& given, const QString& path) {
        if (given.size() > 1 && given.endsWith(u'/'))
            return true;
        return std::any_of(paths.begin(), paths.end(), [&path](const QString& other) {
            return other.startsWith(path + u'/') && other.size() > path.size() + 1;
        });
    };
    QList<Mask> masks;
    for (const QString& given : paths) {
        const QString path = trimmedPath(given);
        if (path.isEmpty())
            continue;
        const QString name = lastComponent(path);
        const bool folder = isFolder(given, path);
        if (titles.contains(name))
            addPath(masks, path, maskedFolderName(name), true, folder);
        else
            addPath(masks, path, folder ? maskedFolderName(name) : maskedFileName(name), false, folder);
    }
    return applied(text, masks);
}

QString maskedName(const WrittenName& name)
{
    switch (name.kind) {
    case WrittenName::Kind::file:
        return maskedFileName(name.value);
    case WrittenName::Kind::folder:
        return maskedFolderName(name.value);
    case WrittenName::Kind::filePath:
        return maskedFilePath(name.value);
    case WrittenName::Kind::folderPath:
        return maskedFolderPath(name.value);
    }
    return maskedFolderName(name.value);
}

QString maskedWritten(const QString& text, const QList<WrittenName>& names)
{
    QList<FieldMask> fields;
    QList<Mask> arguments;
    for (const WrittenName& name : names) {
        if (name.value.isEmpty())
            continue;
        if (!name.field.isEmpty()) {
            addFieldForms(fields, name);
            continue;
        }
        switch (name.kind) {
        case WrittenName::Kind::file:
            addForms(arguments, lastComponent(name.value), maskedFileName(name.value));
            break;
        case WrittenName::Kind::folder:
            addForms(arguments, name.value, maskedFolderName(name.value));
            break;
        case WrittenName::Kind::filePath:
            addPath(arguments, name.value, maskedFileName(name.value), false, false);
            break;
        case WrittenName::Kind::folderPath:
            // A message writes a folder by its path: its name alone may be a word of the message
            // ("上传" in "上传失败").
            addPath(arguments, name.value, std::nullopt, false, true);
            break;
        }
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const FieldMask& a, const FieldMask& b) { return a.found.size() > b.found.size(); });
    QString shown = text;
    for (const FieldMask& mask : fields)
        shown = replacedField(shown, mask);
    return applied(shown, arguments);
}

QString asFolder(const QString& name)
{
    return name.isEmpty() ? name : trimmedPath(name) + u'/';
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
        names << asFolder(*task.seriesTitle);
    for (const SyncFolder& folder : folders) {
        if (folder.id != task.folderId)
            continue;
        names << asFolder(folder.pathDisplay) << asFolder(folder.name) << asFolder(folder.resolvedDramaSeriesTitle());
        // A session names the video by its path below the folder, so each directory on the way
        // is named too.
        names << PathNames::relativePath(task.localPath, folder.pathDisplay);
        for (const QString& dir : directoriesBelow(task, folder))
            names << asFolder(dir);
    }
    names.removeAll(QString());
    return names;
}

} // namespace quillmer
