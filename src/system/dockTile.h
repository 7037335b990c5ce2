#pragma once

#include <QString>

#include <optional>

namespace quillmer {

// Where the client shows its upload speed outside the main window, as a Mac shows a badge on the
// Dock tile. The shell's implementation puts the label into the tray icon's tooltip and behind
// the main window's title; HeadlessDockTile keeps it in memory. GUI thread only.
class DockTile {
public:
    virtual ~DockTile() = default;

    // The label shown now; none when nothing is shown.
    virtual std::optional<QString> badgeLabel() const = 0;
    // Shows the label (none clears it) and redraws what shows it.
    virtual void setBadgeLabel(const std::optional<QString>& label) = 0;
};

} // namespace quillmer
