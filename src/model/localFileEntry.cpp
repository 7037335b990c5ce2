/*
 * Turns an entry's kind into fixed lower-case text; `other` leaves the switch for the final
 * return, which also answers values outside the enum.
 */
#include "model/localFileEntry.h"

namespace quillmer {

QString rawValue(LocalFileEntry::Kind kind)
{
    switch (kind) {
    case LocalFileEntry::Kind::folder:
        return QStringLiteral("folder");
    case LocalFileEntry::Kind::video:
        return QStringLiteral("video");
    case LocalFileEntry::Kind::image:
        return QStringLiteral("image");
    case LocalFileEntry::Kind::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace quillmer
