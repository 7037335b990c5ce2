/*
 * Opens the settings window on a model made anew for each call, with file dialogs answered from
 * chosenPath and recorded in dialogs, and closes the previous window before its model is replaced.
 */
#include "settingsFixture.h"

#include <QApplication>
#include <QTest>

namespace quillmer::test {

SettingsTest::SettingsTest()
{
    launchSetup.loginItems = &loginItems;
    launchSetup.autostartDir = fixture.dir.filePath(QStringLiteral("autostart"));
    launchSetup.executablePath = QStringLiteral("/opt/quillmer/quillmer");
}

SettingsTest::~SettingsTest()
{
    closeWindow();
}

SettingsWindow& SettingsTest::open(bool sheet, QWidget* parent)
{
    // A window never outlives the model it shows.
    closeWindow();
    AppModel& model = fixture.makeModel();
    SettingsWindow::Hooks hooks;
    hooks.chooseFile = [this](const ShareConfigIO::FileDialog& dialog) {
        dialogs.append(dialog);
        return chosenPath;
    };
    hooks.launchAtLogin = launchSetup;
    window = std::make_unique<SettingsWindow>(model, sheet, parent, hooks);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    QCoreApplication::processEvents();
    return *window;
}

void SettingsTest::closeWindow()
{
    window.reset();
    // Objects handed to deleteLater() would otherwise wait for the event loop and could outlast
    // the model they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace quillmer::test
