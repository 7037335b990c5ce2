#pragma once

#include "system/dockTile.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace quillmer {

// The Linux stand-in for the Dock tile's badge: the label follows the main window's title
// ("quillmer — 1.5M/s"), where task switchers and window lists show it. The tray icon's tooltip
// already carries the status item's speed title, so the badge is not written there a second time.
class WindowTitleDockTile final : public DockTile {
public:
    explicit WindowTitleDockTile(QWidget* window);

    std::optional<QString> badgeLabel() const override { return m_label; }
    void setBadgeLabel(const std::optional<QString>& label) override;

    // The window title for a badge label.
    static QString titleFor(const std::optional<QString>& label);

private:
    QPointer<QWidget> m_window;
    std::optional<QString> m_label;
};

} // namespace quillmer
