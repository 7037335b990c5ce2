/*
 * Reads the privacy preference and masks the end of a path.
 */
#include "ui/kit/privacySetting.h"

#include "platform/defaults.h"
#include "system/maskedFileName.h"

namespace quillmer::PrivacySetting {

bool isOn(const Defaults& defaults)
{
    return defaults.boolean(QStringLiteral("privacyMode")).value_or(false);
}

QString maskedPath(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // Without a slash this is -1, so the kept part is empty and the whole text is masked.
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return trimmed.left(slash + 1) + maskedFileName(trimmed.mid(slash + 1));
}

} // namespace quillmer::PrivacySetting
