/*
 * Derives a name's title, folder-relative path and header form by string work alone, without
 * asking the file system.
 */
#include "base/pathNames.h"

#include "base/text.h"

#include <QUrl>

namespace quillmer::PathNames {

QString title(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must lie past the component's first character: in ".bashrc" slash is -1 and dot is
    // 0, so the name stays whole.
    const QString stem = dot > slash + 1 ? fileName.left(dot) : fileName;
    const QString title = text::trimmed(stem);
    return title.isEmpty() ? fileName : title;
}

QString relativePath(const QString& path, const QString& folderPath)
{
    QString folder = folderPath;
    while (folder.endsWith(u'/'))
        folder.chop(1);
    QString relative = path;
    // The size check keeps at() in range when the path equals the folder.
    if (!folder.isEmpty() && path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == u'/')
        relative = path.mid(folder.size());
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return relative;
}

QString headerEncoded(const QString& name)
{
    // "%" is not among the kept characters, so "50%" becomes "50%25".
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!$&'()*+,-./:=@_~");
    return encoded.isEmpty() ? name : QString::fromLatin1(encoded);
}

} // namespace quillmer::PathNames
