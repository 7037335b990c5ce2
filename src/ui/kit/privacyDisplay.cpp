/*
 * Gives each kind of text, be it a file name, a folder name, a path or an error message, its
 * privacy-mode form. The masking itself is left to the functions of `system/`; what is added here
 * is the choice between real and masked. Most functions take that choice as a flag,
 * `placeholderPath` reads it from the settings and `shownErrorMessage` asks the `PrivacySource`.
 */
#include "ui/kit/privacyDisplay.h"

#include "app/appModel.h"
#include "system/maskedFileName.h"
#include "system/maskedText.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/uiStyle.h"

#include <QDir>
#include <QFileInfo>

namespace quillmer::PrivacyDisplay {

namespace {

// Slashes at the end go first, or "/a/b/" would give an empty name instead of "b". A name without
// a slash comes back whole (-1 + 1 = 0), and "/" alone gives an empty text.
QString lastComponent(const QString& name)
{
    QString trimmed = name;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

QString placeholderFileName(const QString& name)
{
    return maskedFileName(lastComponent(name));
}

QString placeholderFolderName(const QString& name)
{
    return maskedFolderName(name);
}

QString placeholderPath(const QString& path, const Defaults& defaults)
{
    if (!ShellSettings::privacyMode(defaults))
        return path;
    // Cleaned before masking, so "." and ".." are resolved rather than masked as components of
    // their own.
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

QString shownFolderPath(const QString& path, bool privacyMode)
{
    return privacyMode ? maskedFolderPath(path) : path;
}

QString hoverToolTip(const QString& real)
{
    return UiStyle::plainToolTip(real);
}

QString maskedIn(const QString& text, const QStringList& paths)
{
    // Qualified, since the bare name would find this very function and recurse without end.
    return quillmer::maskedIn(text, paths);
}

QString asFolder(const QString& name)
{
    return quillmer::asFolder(name);
}

QString shownText(const QString& text, const QStringList& paths, bool privacyMode)
{
    return privacyMode ? maskedIn(text, paths) : text;
}

std::optional<QString> shownErrorMessage(const AppModel& model, const PrivacySource& privacy)
{
    const std::optional<QString>& message = model.errorMessage();
    if (!message)
        return std::nullopt;
    return shownText(*message, model.errorMessageNames(), privacy.isOn());
}

QStringList namesOf(const SyncTask& task, const QList<SyncFolder>& folders)
{
    return privateNamesOf(task, folders);
}

} // namespace quillmer::PrivacyDisplay
