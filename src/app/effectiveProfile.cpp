/*
 * Lays a folder's stored target over a copy of the account's profile. The first listed target that
 * agrees with the folder supplies the upload fields; when none agrees, the folder's own copies do.
 * Either way the node key comes from the folder.
 */
#include "app/effectiveProfile.h"

#include "base/text.h"

namespace quillmer::EffectiveProfile {

namespace {

// Dereferences the folder's node key, so forFolder returns early when it is absent. A missing or
// empty folder path accepts any target path, but a category that is present yet blank still
// matches only targets with a blank category.
bool matches(const SyncTargetInfo& target, const SyncFolder& folder)
{
    if (target.collector_node_pk != *folder.targetNodePk)
        return false;
    const QString folderPath = folder.targetIncomingRelPath.value_or(QString());
    if (!folderPath.isEmpty() && target.incoming_rel_path != folderPath)
        return false;
    if (folder.targetCategory
        && text::trimmed(target.category.value_or(QString())) != text::trimmed(*folder.targetCategory))
        return false;
    return true;
}

bool hasText(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

} // namespace

std::optional<SyncProfile> forFolder(const std::optional<SyncProfile>& profile, const SyncFolder* folder)
{
    if (!profile)
        return std::nullopt;
    if (!folder || !folder->targetNodePk || *folder->targetNodePk < 1)
        return profile;

    SyncProfile result = *profile;
    UploadTarget& upload = result.upload;
    const QList<SyncTargetInfo> targets = profile->targets.value_or(QList<SyncTargetInfo>());
    const SyncTargetInfo* matched = nullptr;
    for (const SyncTargetInfo& target : targets) {
        if (matches(target, *folder)) {
            matched = &target;
            break;
        }
    }

    upload.collector_node_pk = folder->targetNodePk;
    if (matched) {
        upload.node_id = matched->node_id;
        if (hasText(matched->incoming_rel_path))
            upload.incoming_rel_path = *matched->incoming_rel_path;
        // Written even when the target has no category, so the profile's default category does not
        // survive a match; an empty path, by contrast, leaves the default path.
        upload.category = text::trimmed(matched->category.value_or(QString()));
        if (matched->direct_upload)
            upload.direct_upload = matched->direct_upload;
        if (hasText(matched->control_url)) {
            upload.control_url = matched->control_url;
            // Derived from the control address, so the two are replaced together or not at all.
            upload.capabilities_url = QString(text::trimmedSlashes(*matched->control_url)
                                              + QStringLiteral("/v1/mac-inbox/capabilities"));
        }
    } else {
        // Here a field the folder lacks keeps the profile's value, including the category.
        if (folder->targetNodeId)
            upload.node_id = folder->targetNodeId;
        if (hasText(folder->targetIncomingRelPath))
            upload.incoming_rel_path = *folder->targetIncomingRelPath;
        if (folder->targetCategory)
            upload.category = text::trimmed(*folder->targetCategory);
    }
    return result;
}

} // namespace quillmer::EffectiveProfile
