#pragma once

#include "model/localFileEntry.h"

namespace quillmer {

// One row of the browser's tree: an entry and how deep it sits below the directory shown
// (0 for the directory's own items, one more per expanded level). Its identity is the path.
struct LocalFileTreeRow {
    LocalFileEntry entry;
    int depth = 0;

    bool operator==(const LocalFileTreeRow&) const = default;
};

} // namespace quillmer
