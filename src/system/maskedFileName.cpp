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

} // namespace quillmer
