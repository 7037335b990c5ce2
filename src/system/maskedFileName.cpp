#include "system/maskedFileName.h"

#include <QStringList>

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
    const QString bullets(8, QChar(0x2022));
    QStringList parts = trimmed.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool kept = parts[i].isEmpty() || (i == 0 && parts[i] == u"~");
        if (kept && i + 1 < parts.size())
            continue;
        parts[i] = i + 1 < parts.size() ? bullets : maskedFileName(parts[i]);
    }
    return parts.join(u'/');
}

} // namespace quillmer
