#include "ui/kit/privacyDisplay.h"

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "system/maskedFileName.h"
#include "ui/kit/shellSettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace quillmer::PrivacyDisplay {

namespace {

QString lastComponent(const QString& name)
{
    QString trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// A path without its trailing slashes ("/" stays).
QString trimmedPath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed;
}

} // namespace

QString placeholderFileName(const QString& name)
{
    return maskedFileName(lastComponent(name));
}

QString placeholderPath(const QString& path, const Defaults& defaults)
{
    if (!ShellSettings::privacyMode(defaults))
        return path;
    return maskedFilePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString shownName(const QString& name, bool privacyMode)
{
    return privacyMode ? placeholderFileName(name) : name;
}

QString shownPath(const QString& path, bool privacyMode)
{
    return privacyMode ? maskedFilePath(path) : path;
}

QString maskedIn(const QString& text, const QStringList& paths)
{
    // Each text to find with what stands in its place.
    QList<std::pair<QString, QString>> masks;
    const auto add = [&masks](const QString& found, const QString& shown) {
        if (!found.isEmpty() && found != u"/" && found != u"~")
            masks.append({found, shown});
    };
    for (const QString& given : paths) {
        const QString path = trimmedPath(given);
        if (path.isEmpty())
            continue;
        add(lastComponent(path), placeholderFileName(path));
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
        shown.replace(found, masked);
    return shown;
}

QString shownText(const QString& text, const QStringList& paths, bool privacyMode)
{
    return privacyMode ? maskedIn(text, paths) : text;
}

QStringList namesOf(const SyncTask& task, const QList<SyncFolder>& folders)
{
    QStringList names{task.localPath, task.fileName};
    if (task.coverLocalPath)
        names << *task.coverLocalPath;
    if (task.coverFileName)
        names << *task.coverFileName;
    for (const SyncFolder& folder : folders) {
        if (folder.id == task.folderId)
            names << folder.pathDisplay << folder.name;
    }
    names.removeAll(QString());
    return names;
}

} // namespace quillmer::PrivacyDisplay
