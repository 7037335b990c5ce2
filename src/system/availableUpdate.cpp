#include "system/availableUpdate.h"

#include "base/text.h"

namespace quillmer::AppUpdateService {

QString AvailableUpdate::notes() const
{
    const QString trimmed = text::trimmed(manifest.notes.value_or(QString()));
    return trimmed.isEmpty() ? QStringLiteral("修复与改进。") : trimmed;
}

QString AvailableUpdate::expectedSha256() const
{
    return text::trimmed(manifest.sha256.value_or(QString()));
}

} // namespace quillmer::AppUpdateService
