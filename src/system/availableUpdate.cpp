/*
 * Prepares a manifest's optional texts for use, cutting long release notes to their beginning.
 */
#include "system/availableUpdate.h"

#include "base/text.h"

namespace quillmer::AppUpdateService {

QString AvailableUpdate::notes() const
{
    const QString trimmed = text::trimmed(manifest.notes.value_or(QString()));
    if (trimmed.isEmpty())
        return QStringLiteral("修复与改进。");
    // A dialog shows the notes whole, so only their beginning is shown.
    QString shown = trimmed.left(maxNotesCharacters);
    // Starting from -1 makes the first search begin at 0. Only a 30th line break leaves `lineEnd`
    // at or above 0, and cutting there keeps 30 lines.
    qsizetype lineEnd = -1;
    for (int line = 0; line < maxNotesLines; ++line) {
        lineEnd = shown.indexOf(u'\n', lineEnd + 1);
        if (lineEnd < 0)
            break;
    }
    if (lineEnd >= 0)
        shown.truncate(lineEnd);
    if (shown.size() == trimmed.size())
        return trimmed;
    // The character limit may fall inside a surrogate pair; half of one is not a valid character.
    if (shown.size() > 0 && shown.back().isHighSurrogate())
        shown.chop(1);
    return text::trimmed(shown) + QStringLiteral("…");
}

QString AvailableUpdate::expectedSha256() const
{
    return text::trimmed(manifest.sha256.value_or(QString()));
}

} // namespace quillmer::AppUpdateService
