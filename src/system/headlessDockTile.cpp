/*
 * Stores the label and counts repeated identical writes too.
 */
#include "system/headlessDockTile.h"

namespace quillmer {

void HeadlessDockTile::setBadgeLabel(const std::optional<QString>& label)
{
    m_label = label;
    ++m_writes;
}

} // namespace quillmer
