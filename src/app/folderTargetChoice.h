#pragma once

#include "model/syncFolder.h"
#include "model/syncTargetInfo.h"

#include <QList>
#include <QString>

#include <optional>

// Which of the administrator's targets a folder sheet shows as chosen, and what saving a choice
// does to a folder's binding. Pure rules over the records; the sheets and the model share them.
namespace quillmer::FolderTargetChoice {

// Absent counts as false.
bool isDefault(const SyncTargetInfo& target);
// Only an explicit false blocks a target.
bool isSelectable(const SyncTargetInfo& target);

// The first target whose id is the key; none when the key is none or matches nothing.
std::optional<SyncTargetInfo> find(const QList<SyncTargetInfo>& targets, const std::optional<QString>& key);

// The id of the first target that is default and selectable, else of the first selectable one;
// none when no target can be chosen.
std::optional<QString> preselectedKey(const QList<SyncTargetInfo>& targets);

// The id of the target the folder is bound to. First pass: the first target on the folder's node
// whose incoming path equals the folder's (skipped when the folder's path is absent or empty) and
// whose trimmed category equals the folder's (skipped when the folder has none). Second pass: the
// first target on the folder's node. None without a stored node.
std::optional<QString> matchingKey(const SyncFolder& folder, const QList<SyncTargetInfo>& targets);

// The folder is bound to the target as the model compares bindings: same node, same incoming
// path (absent as empty) and same trimmed category (absent as empty).
bool bindsTo(const SyncFolder& folder, const SyncTargetInfo& target);

// What saving the edit sheet does with the chosen target.
enum class SaveBinding {
    keep, // leave the binding as stored (the sheet's preselection was no exact match)
    refresh, // the same binding: the target's names are written again, nothing is sent again
    rebind, // another target: finished uploads of the folder are queued again
};

// Rebinding sends the whole folder again, so only a target the user picked rebinds: a target the
// sheet chose for lack of an exact match (the node alone, or the default) keeps the binding.
SaveBinding saveBinding(const SyncFolder& folder, const SyncTargetInfo& chosen, bool pickedByUser);

} // namespace quillmer::FolderTargetChoice
