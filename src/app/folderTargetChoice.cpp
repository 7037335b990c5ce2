/*
 * Decides which target a folder's sheet starts from and what a save does to the binding. Lists are
 * scanned in the given order and the first hit wins. matchingKey is lenient and may settle for the
 * node alone, while bindsTo demands equality throughout; saveBinding relies on the strict test.
 */
#include "app/folderTargetChoice.h"

#include "base/text.h"

namespace quillmer::FolderTargetChoice {

bool isDefault(const SyncTargetInfo& target)
{
    return target.is_default.value_or(false);
}

bool isSelectable(const SyncTargetInfo& target)
{
    return target.selectable.value_or(true);
}

std::optional<SyncTargetInfo> find(const QList<SyncTargetInfo>& targets, const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    for (const SyncTargetInfo& t : targets) {
        if (t.id() == *key)
            return t;
    }
    return std::nullopt;
}

// With a default target that is not selectable followed by a selectable one, the first loop finds
// nothing and the second returns the latter.
std::optional<QString> preselectedKey(const QList<SyncTargetInfo>& targets)
{
    for (const SyncTargetInfo& t : targets) {
        if (isDefault(t) && isSelectable(t))
            return t.id();
    }
    for (const SyncTargetInfo& t : targets) {
        if (isSelectable(t))
            return t.id();
    }
    return std::nullopt;
}

std::optional<QString> matchingKey(const SyncFolder& folder, const QList<SyncTargetInfo>& targets)
{
    if (!folder.targetNodePk)
        return std::nullopt;
    const qint64 node = *folder.targetNodePk;
    const QString path = folder.targetIncomingRelPath.value_or(QString());
    for (const SyncTargetInfo& t : targets) {
        if (t.collector_node_pk != node)
            continue;
        if (!path.isEmpty() && t.incoming_rel_path != path)
            continue;
        // A stored blank category is still compared, and matches only a target whose category is
        // blank or absent.
        if (folder.targetCategory
            && text::trimmed(t.category.value_or(QString())) != text::trimmed(*folder.targetCategory))
            continue;
        return t.id();
    }
    // A folder on node 7 with path "in/a" gets the first node 7 target even if that one's path is
    // "in/b".
    for (const SyncTargetInfo& t : targets) {
        if (t.collector_node_pk == node)
            return t.id();
    }
    return std::nullopt;
}

// Nothing is skipped here: a folder without a path can match a target with path "in" in
// matchingKey, yet does not bind to it.
bool bindsTo(const SyncFolder& folder, const SyncTargetInfo& target)
{
    return folder.targetNodePk && *folder.targetNodePk == target.collector_node_pk
        && folder.targetIncomingRelPath.value_or(QString()) == target.incoming_rel_path.value_or(QString())
        && text::trimmed(folder.targetCategory.value_or(QString()))
        == text::trimmed(target.category.value_or(QString()));
}

SaveBinding saveBinding(const SyncFolder& folder, const SyncTargetInfo& chosen, bool pickedByUser)
{
    // Tested before pickedByUser, so picking the current target again only refreshes.
    if (bindsTo(folder, chosen))
        return SaveBinding::refresh;
    return pickedByUser ? SaveBinding::rebind : SaveBinding::keep;
}

} // namespace quillmer::FolderTargetChoice
