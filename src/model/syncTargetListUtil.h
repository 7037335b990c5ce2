#pragma once

#include "model/syncTargetInfo.h"

#include <QList>

// The one rule that orders and de-duplicates the administrator's targets; every list of targets
// a user chooses from or reads passes through it.
namespace quillmer::SyncTargetListUtil {

// Default targets first, then by node key, incoming path (absent as empty, untrimmed) and
// category (absent as empty, trimmed), stable among equals. Of the targets that share node key,
// incoming path and trimmed category only the first in that order stays, so a default one wins
// over the others and among equals the earlier input entry wins. Every other member (target
// key, node id, ...) is ignored by both the order and the key.
QList<SyncTargetInfo> uniqueAuthorizedTargets(const QList<SyncTargetInfo>& targets);

} // namespace quillmer::SyncTargetListUtil
