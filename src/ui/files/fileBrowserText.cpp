/*
 * Turns entry, badge and task values into the strings and tones the browser paints. The functions
 * keep no state and can be called in any order; the one outside setting they read is the default
 * locale, for dates. Missing values come out as a dash, an empty optional or a zero fraction, so
 * callers need no checks of their own.
 */
#include "ui/files/fileBrowserText.h"

#include "base/text.h"
#include "ui/kit/notAnsweringText.h"
#include "ui/kit/uiTone.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quillmer::FileBrowserText {

QString fileSize(qint64 bytes)
{
    return text::fileSize(bytes);
}

QString sizeColumn(const LocalFileEntry& entry)
{
    // Tested first, so a directory that does not answer shows this text and not the dash.
    if (entry.notAnswering)
        return NotAnsweringText::entry();
    // An item on another file system has no size until it was looked at there.
    if (entry.isDirectory || (entry.elsewhere && entry.sizeBytes == 0))
        return QStringLiteral("—");
    // An empty file that is not elsewhere gets here too and shows its zero size.
    return fileSize(entry.sizeBytes);
}

QString modifiedColumn(const std::optional<QDateTime>& modifiedAt)
{
    if (!modifiedAt || !modifiedAt->isValid())
        return QStringLiteral("—");
    // The client's locale (zh_CN from the start); the "C" locale, which has no numeric short date,
    // gives way to it when nothing set it.
    const QLocale current;
    const QLocale locale = current.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : current;
    // Date and time are both taken from the converted value, so the day stays right when the
    // conversion crosses midnight.
    const QDateTime local = modifiedAt->toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' '
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString kindText(LocalFileEntry::Kind kind)
{
    switch (kind) {
    case LocalFileEntry::Kind::folder:
        return QStringLiteral("文件夹");
    case LocalFileEntry::Kind::video:
        return QStringLiteral("视频");
    case LocalFileEntry::Kind::image:
        return QStringLiteral("图片");
    case LocalFileEntry::Kind::other:
        break;
    }
    return QStringLiteral("文件");
}

std::optional<QString> badgeText(LocalUploadBadge badge)
{
    switch (badge) {
    case LocalUploadBadge::none:
        return std::nullopt;
    case LocalUploadBadge::queued:
        return QStringLiteral("待传");
    case LocalUploadBadge::uploading:
        return QStringLiteral("上传中");
    case LocalUploadBadge::done:
        return QStringLiteral("已传");
    case LocalUploadBadge::failed:
        return QStringLiteral("失败");
    case LocalUploadBadge::ledger:
        return QStringLiteral("台账");
    }
    // Reached only by a value outside the enumerators.
    return std::nullopt;
}

UiTone::Role badgeTone(LocalUploadBadge badge)
{
    switch (badge) {
    case LocalUploadBadge::uploading:
        return UiTone::Role::accent;
    case LocalUploadBadge::done:
    case LocalUploadBadge::ledger:
        return UiTone::Role::green;
    case LocalUploadBadge::failed:
        return UiTone::Role::red;
    // These share the neutral tone; badgeText gives no text for none.
    case LocalUploadBadge::queued:
    case LocalUploadBadge::none:
        break;
    }
    return UiTone::Role::secondary;
}

double progressFraction(const SyncTask& task)
{
    // Keeps a zero or negative size out of the division.
    if (task.sizeBytes < 1)
        return 0;
    // The casts avoid integer division; 150 received of 100 gives 1.
    return std::clamp(double(task.receivedBytes) / double(task.sizeBytes), 0.0, 1.0);
}

QString progressPercent(const SyncTask& task)
{
    // Rounding down keeps 100% for a full transfer: 999 of 1000 bytes shows 99%.
    return QString::number(int(std::floor(progressFraction(task) * 100))) + u'%';
}

QString footerCounts(int shown, qsizetype selected)
{
    return QStringLiteral("%1 项 · 已选 %2").arg(shown).arg(selected);
}

QString trashMessage(qsizetype count)
{
    return QStringLiteral("将删除选中的 ") + QString::number(count) + QStringLiteral(" 项（可从回收站恢复）");
}

} // namespace quillmer::FileBrowserText
