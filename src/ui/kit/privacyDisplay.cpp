#include "ui/kit/privacyDisplay.h"

#include "ui/kit/shellSettings.h"
#include "system/maskedFileName.h"

#include <QDir>
#include <QFileInfo>

namespace quillmer::PrivacyDisplay {

namespace {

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

} // namespace quillmer::PrivacyDisplay
