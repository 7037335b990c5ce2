/*
 * Composes the header's texts from folder and profile data, keeping no state. Missing values are
 * replaced step by step, so each function has something to return whatever is absent.
 */
#include "ui/main/workspaceHeaderText.h"

#include "model/syncContentCategory.h"
#include "ui/main/displayTime.h"

namespace quillmer::WorkspaceHeaderText {

namespace {

const QString separator = QStringLiteral(" · ");

} // namespace

bool isFileMode(const std::optional<QString>& stored)
{
    // An empty optional does not equal filesMode, so a missing value means the tasks mode, as does
    // any other text.
    return stored == filesMode;
}

QString uploadTargetLabel(const SyncFolder* folder, const std::optional<SyncProfile>& profile,
                          const std::optional<SyncProfile>& effective)
{
    // A name or a node id is enough for the folder to count as having its own target; the name is
    // preferred.
    if (folder && (folder->targetName || folder->targetNodeId)) {
        const QString name = folder->targetName ? *folder->targetName : *folder->targetNodeId;
        // Path and category fall back separately: the folder's value, then the effective
        // profile's. With neither, the path stays "—" and the category is passed on as missing.
        QString path = QStringLiteral("—");
        if (folder->targetIncomingRelPath)
            path = *folder->targetIncomingRelPath;
        else if (effective)
            path = effective->upload.incoming_rel_path;
        std::optional<QString> category = folder->targetCategory;
        if (!category && effective)
            category = effective->upload.category;
        return QStringLiteral("上传至 ") + name + separator + path + separator
            + SyncContentCategory::displayLabel(category);
    }
    // Without a target on the folder, `profile` supplies the default and `effective` is not
    // consulted.
    if (!profile)
        return QStringLiteral("未拉取上传配置");
    const QString node = profile->upload.node_id.value_or(QStringLiteral("未绑定节点"));
    return QStringLiteral("默认目标 ") + node + separator + profile->upload.incoming_rel_path + separator
        + SyncContentCategory::displayLabel(profile->upload.category) + QStringLiteral("（添加文件夹时再选）");
}

QString profileHint(const std::optional<QDateTime>& syncedAt, const std::optional<QString>& status)
{
    // A known sync time hides the status, which therefore shows only while there is no such time.
    if (syncedAt)
        return QStringLiteral("配置同步于 ") + DisplayTime::shortTime(*syncedAt);
    if (status)
        return *status;
    return QStringLiteral("可在左侧「刷新配置」拉取 admin「Mac 同步账号」里的节点/分类");
}

} // namespace quillmer::WorkspaceHeaderText
