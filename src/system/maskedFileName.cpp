/*
 * Masks names with a run of bullets of fixed length, so the result does not tell how long a name
 * was; paths are split at "/", masked part by part and joined again.
 */
#include "system/maskedFileName.h"

#include <QStringList>

namespace quillmer {

namespace {

QString bullets()
{
    return QString(8, QChar(0x2022));
}

// Every component of `path` as the bullets, the last one keeping its extension unless `folder`.
QString maskedPath(const QString& path, bool folder)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    QStringList parts = trimmed.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // An empty part comes from a leading or doubled "/": "/a/b.mp4" splits into "", "a" and
        // "b.mp4". The last part is masked even when it is empty or "~", so "~" alone becomes
        // bullets.
        const bool kept = parts[i].isEmpty() || (i == 0 && parts[i] == u"~");
        if (kept && i + 1 < parts.size())
            continue;
        parts[i] = i + 1 < parts.size() || folder ? bullets() : maskedFileName(parts[i]);
    }
    return parts.join(u'/');
}

} // namespace

QString maskedFileName(const QString& fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return bullets();
    return bullets() + name.mid(dot);
}

QString maskedFilePath(const QString& path)
{
    return maskedPath(path, false);
}

QString maskedFolderName(const QString&)
{
    return bullets();
}

QString maskedFolderPath(const QString& path)
{
    return maskedPath(path, true);
}

} // namespace quillmer
