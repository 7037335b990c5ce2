#pragma once

#include "model/syncFolder.h"
#include "model/syncProfile.h"

#include <optional>

// The profile as one folder's files see it: the account's profile with its default upload
// target replaced by the folder's binding (the matching allowed target, else the folder's own
// copy of the target fields). Computed on each call, never stored.
namespace quillmer::EffectiveProfile {

// None without a profile; the profile unchanged without a folder or for a folder not bound to a
// node (node key absent or below 1).
std::optional<SyncProfile> forFolder(const std::optional<SyncProfile>& profile, const SyncFolder* folder);

} // namespace quillmer::EffectiveProfile
