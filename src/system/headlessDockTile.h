#pragma once

#include "system/dockTile.h"

namespace quillmer {

// A tile with nothing to draw on: it keeps the label and counts the writes, for a client running
// without a desktop shell and for tests that check how often the label is written.
class HeadlessDockTile final : public DockTile {
public:
    std::optional<QString> badgeLabel() const override { return m_label; }
    void setBadgeLabel(const std::optional<QString>& label) override;

    // How many times the label was set.
    int writeCount() const { return m_writes; }

private:
    std::optional<QString> m_label;
    int m_writes = 0;
};

} // namespace quillmer
