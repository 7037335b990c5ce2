/*
 * Maps an upload badge to fixed text through a switch without a default.
 */
#include "model/localUploadBadge.h"

namespace quillmer {

QString rawValue(LocalUploadBadge badge)
{
    switch (badge) {
    // Shares the final return with a value outside the enum, so every path yields text.
    case LocalUploadBadge::none:
        break;
    case LocalUploadBadge::queued:
        return QStringLiteral("queued");
    case LocalUploadBadge::uploading:
        return QStringLiteral("uploading");
    case LocalUploadBadge::done:
        return QStringLiteral("done");
    case LocalUploadBadge::failed:
        return QStringLiteral("failed");
    case LocalUploadBadge::ledger:
        return QStringLiteral("ledger");
    }
    return QStringLiteral("none");
}

} // namespace quillmer
