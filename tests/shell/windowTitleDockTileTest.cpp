#include "shell/windowTitleDockTile.h"
#include "platform/defaults.h"
#include "support/tempDir.h"
#include "system/appNotify.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// The speed badge reaches the main window's title through the notifier's rules: nothing before
// the window is ready, the label while tasks run, the bare name once they stop.
TEST(WindowTitleDockTileTest, TheMainWindowTitleCarriesTheSpeedBadge)
{
    test::TempDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("quillmer"));
    WindowTitleDockTile tile(&window);
    AppNotify::Setup setup;
    setup.defaults = &defaults;
    setup.dockTile = &tile;

    setup.dockReady = false;
    AppNotify::updateDockSpeedBadge(1'500'000, 1, setup);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillmer"));

    setup.dockReady = true;
    AppNotify::updateDockSpeedBadge(1'500'000, 1, setup);
    const std::optional<QString> label = AppNotify::speedBadgeLabel(1'500'000, 1);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillmer — ") + *label);

    AppNotify::updateDockSpeedBadge(0, 0, setup);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillmer"));

    // Switched off in the settings: the title goes back to the bare name.
    defaults.setBoolean(QStringLiteral("dockShowUploadSpeed"), false);
    AppNotify::updateDockSpeedBadge(1'500'000, 1, setup);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("quillmer"));
}

} // namespace
} // namespace quillmer
