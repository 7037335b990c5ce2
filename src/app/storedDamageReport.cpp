/*
 * Composes the start-up message about stored data that could not be read: a heading, a line for
 * the moved settings file, one line per damaged value, and last where the raw copies are. An empty
 * string means there is nothing to tell.
 */
#include "app/storedDamageReport.h"

#include <QStringList>

namespace quillmer::StoredDamageReport {

namespace {

QString labelOf(const QString& key)
{
    if (key == LocalStore::foldersKey)
        return QStringLiteral("同步文件夹列表");
    if (key == LocalStore::tasksKey)
        return QStringLiteral("任务列表");
    if (key == LocalStore::uploadRecordsKey)
        return QStringLiteral("上传记录");
    if (key == LocalStore::profileKey)
        return QStringLiteral("同步配置");
    if (key == LocalStore::accountKey)
        return QStringLiteral("账号信息");
    // A key without a label is shown as it is, so its damage is still reported.
    return key;
}

} // namespace

QString text(const QList<LocalStore::Unreadable>& unreadable, const std::optional<QString>& movedAside,
             const QString& settingsFile)
{
    if (unreadable.isEmpty() && !movedAside)
        return {};
    QStringList lines{QStringLiteral("部分保存的数据无法读取，客户端已用能读出的内容启动：")};
    if (movedAside)
        lines << QString(QStringLiteral("· 设置文件无法读取，原文件已移到 ") + *movedAside
                         + QStringLiteral("；设置、同步文件夹与任务从空白开始"));
    QStringList copies;
    for (const LocalStore::Unreadable& value : unreadable) {
        const QString label = labelOf(value.key);
        // Zero kept entries reads the same as an unknown count: the value is reported as
        // unreadable, not as partly kept.
        if (value.entriesKept && *value.entriesKept > 0)
            lines << QString(QStringLiteral("· ") + label + QStringLiteral("：部分条目无法读取，已保留能读出的 ")
                             + QString::number(*value.entriesKept) + QStringLiteral(" 条"));
        else
            lines << QString(QStringLiteral("· ") + label + QStringLiteral("：无法读取"));
        copies << QString(u'“' + value.copyKey + u'”');
    }
    // A moved settings file alone adds no copy key, so this closing line is then left out.
    if (!copies.isEmpty())
        lines << QString(QStringLiteral("无法读取的原始内容已另存在 ") + settingsFile + QStringLiteral(" 的 ")
                         + copies.join(QStringLiteral("、")) + QStringLiteral(" 项中。"));
    return lines.join(u'\n');
}

} // namespace quillmer::StoredDamageReport
