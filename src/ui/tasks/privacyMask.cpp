/*
 * Keeps only the last suffix of a name: "a.tar.gz" becomes eight bullets and ".gz".
 */
#include "ui/tasks/privacyMask.h"

#include <QFileInfo>

namespace quillmer {

QString maskedFileName(const QString& name)
{
    const QString bullets(8, QChar(0x2022));
    const QString ext = QFileInfo(name).suffix();
    if (ext.isEmpty()) return bullets;
    return bullets + u'.' + ext;
}

} // namespace quillmer
