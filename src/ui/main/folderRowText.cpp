/*
 * Turns a folder and its health summary into the short texts of a sidebar row. The functions keep
 * no state: the current time and the home directory are passed in, and only canonicalHome() asks
 * the system. Optional parts are collected in a list and joined at the end, so an absent part
 * leaves no stray separator.
 */
#include "ui/main/folderRowText.h"

#include "model/syncContentCategory.h"
#include "ui/main/displayTime.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quillmer::FolderRowText {

namespace {

const QString separator = QStringLiteral(" · ");

} // namespace

bool showsWarning(const FolderHealthSummary& summary)
{
    // An access error counts even when its text is empty; alertHint() then moves on to the failure
    // counts.
    return summary.accessError.has_value() || summary.failed >= 1 || summary.coverFailed >= 1;
}

FolderTargetLine targetLine(const SyncFolder& folder)
{
    // The name wins over the node id, and with neither the folder counts as having no target.
    const std::optional<QString>& primary = folder.targetName ? folder.targetName : folder.targetNodeId;
    if (!primary)
        return {QStringLiteral("→ 未选目标（右键编辑）"), true};
    QStringList parts;
    // Drops absent and empty parts alike.
    const auto keep = [&parts](const std::optional<QString>& part) {
        if (part && !part->isEmpty())
            parts.append(*part);
    };
    keep(primary);
    keep(folder.targetIncomingRelPath);
    if (folder.targetCategory)
        keep(SyncContentCategory::displayLabel(folder.targetCategory));
    if (folder.isDramaSeries)
        keep(QStringLiteral("短剧"));
    return {QStringLiteral("→ ") + parts.join(separator), false};
}

QString statsCaption(const FolderHealthSummary& summary, const QDateTime& now)
{
    // Without tasks the caption ends here, even if a last activity is known.
    if (summary.total == 0)
        return QStringLiteral("暂无任务");
    QStringList parts;
    parts.append(QString::number(summary.done) + u'/' + QString::number(summary.total));
    if (summary.uploading >= 1)
        parts.append(QStringLiteral("上传 ") + QString::number(summary.uploading));
    // Covers still pending are added to the queue: 4 waiting and 1 cover show as 5.
    if (summary.waiting > 0 || summary.coverPending >= 1)
        parts.append(QStringLiteral("排队 ") + QString::number(summary.waiting + summary.coverPending));
    if (summary.failed >= 1)
        parts.append(QStringLiteral("失败 ") + QString::number(summary.failed));
    if (summary.paused >= 1)
        parts.append(QStringLiteral("暂停 ") + QString::number(summary.paused));
    if (summary.lastActivityAt)
        parts.append(DisplayTime::relative(*summary.lastActivityAt, now));
    return parts.join(separator);
}

std::optional<QString> alertHint(const FolderHealthSummary& summary)
{
    // Only one hint is shown, in order of weight: access error, failed tasks, failed covers.
    if (summary.accessError && !summary.accessError->isEmpty())
        return *summary.accessError;
    if (summary.failed >= 1)
        return QString::number(summary.failed) + QStringLiteral(" 个任务失败");
    if (summary.coverFailed >= 1)
        return QString::number(summary.coverFailed) + QStringLiteral(" 个封面失败");
    return std::nullopt;
}

QString abbreviatedPath(const QString& path, const QString& home)
{
    QString root = home;
    // Trailing slashes go, so "/home/u/" becomes "/home/u"; the size check keeps a bare "/" from
    // being emptied.
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    if (root.isEmpty())
        return path;
    // With "/home/u" as home, that path becomes "~" and "/home/u/Videos" becomes "~/Videos". With
    // "/" as home only "/" itself is shortened.
    if (path == root)
        return QStringLiteral("~");
    // Only the home directory itself or what lies below it: a sibling whose name merely starts
    // with the home directory's name stays as it is.
    if (root != QStringLiteral("/") && path.startsWith(root + u'/'))
        return u'~' + path.mid(root.size());
    return path;
}

QString canonicalHome()
{
    const QString home = QDir::homePath();
    // Resolves symbolic links, so that the result can match paths given in resolved form. It is
    // empty when the directory does not exist, and the unresolved path is used then.
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return canonical.isEmpty() ? home : canonical;
}

} // namespace quillmer::FolderRowText
