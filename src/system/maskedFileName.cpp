#include "system/maskedFileName.h"

namespace quillmer {

QString maskedFileName(const QString& fileName)
{
    const QString bullets(8, QChar(0x2022));
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return bullets;
    return bullets + name.mid(dot);
}

QString maskedFilePath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return trimmed.left(slash + 1) + maskedFileName(trimmed.mid(slash + 1));
}

} // namespace quillmer
